#!/usr/bin/env bash
# Installs whatever of scripts/packages.txt is missing (Debian 12, as root or through sudo).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
mapfile -t wanted < <(grep -v '^\s*#' "$here/packages.txt" | grep -v '^\s*$')
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

# Some codec libraries (the AAC encoder) live in Debian's non-free component. Add
# "non-free" to every Debian entry that lacks it, keeping its mirror and suites;
# both source formats are handled and a second run changes nothing.
add_nonfree_deb822() {  # one *.sources file (stanzas separated by blank lines)
  awk '
    function flush(   i, isdeb) {
      isdeb = 0
      for (i = 1; i <= n; i++)
        if (buf[i] ~ /^[Uu][Rr][Ii][Ss]:/ && buf[i] ~ /debian/) isdeb = 1
      for (i = 1; i <= n; i++) {
        line = buf[i]
        if (isdeb && line ~ /^[Cc]omponents:/ && line !~ /[[:space:]:]non-free([[:space:]]|$)/)
          sub(/[[:space:]]*$/, " non-free", line)
        print line
      }
      n = 0
    }
    /^[[:space:]]*$/ { flush(); print; next }
    { buf[++n] = $0 }
    END { flush() }
  ' "$1"
}
add_nonfree_oneline() {  # sources.list or one *.list file
  awk '
    {
      line = $0
      if (line ~ /^[[:space:]]*deb(-src)?[[:space:]]/) {
        rest = line; sub(/^[[:space:]]*deb(-src)?[[:space:]]+/, "", rest)
        sub(/^\[[^]]*\][[:space:]]*/, "", rest)        # options such as [signed-by=...]
        split(rest, f, /[[:space:]]+/)
        if (f[1] ~ /debian/ && line !~ /[[:space:]]non-free([[:space:]]|$)/ && f[3] != "")
          sub(/[[:space:]]*$/, " non-free", line)
      }
      print line
    }
  ' "$1"
}
enable_nonfree() {
  local changed=1 f tmp
  shopt -s nullglob
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    tmp="$(mktemp)"
    case "$f" in
      *.sources) add_nonfree_deb822 "$f" >"$tmp" ;;
      *) add_nonfree_oneline "$f" >"$tmp" ;;
    esac
    if ! cmp -s "$f" "$tmp"; then
      echo "Enabling Debian's non-free component in $f"
      $SUDO cp "$tmp" "$f"
      changed=0
    fi
    rm -f "$tmp"
  done
  shopt -u nullglob
  return $changed
}

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  enable_nonfree || true
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
