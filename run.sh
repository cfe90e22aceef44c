#!/usr/bin/env bash
# Installs what is missing, builds into build/ and starts Wavelore.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec build/wavelore "$@"
