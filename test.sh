#!/usr/bin/env bash
# Installs what is missing, builds into build/ and runs every test.
#   WAVELORE_SANITIZE=1 ./test.sh   builds into build-asan/ with AddressSanitizer
#                                   and UndefinedBehaviorSanitizer instead
#                                   (WAVELORE_CMAKE_ARGS adds cmake arguments).
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
if [ "${WAVELORE_SANITIZE:-0}" = "1" ]; then
  dir=build-asan
  # shellcheck disable=SC2086  # WAVELORE_CMAKE_ARGS holds further cmake arguments, split on blanks
  scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=Debug -DWAVELORE_SANITIZE=ON -DWAVELORE_BENCH=OFF ${WAVELORE_CMAKE_ARGS:-}
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
else
  dir=build
  scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
