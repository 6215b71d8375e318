#!/bin/sh
# cmake --install puts both programs, the lock screen's module, the pictures and the font alias
# under the prefix.
# Usage: install_check.sh BUILD PICTURE...  (the pictures' file names, as the build lists them)
set -eu
[ $# -ge 2 ] || { echo "usage: install_check.sh BUILD PICTURE..." >&2; exit 2; }
build=$1
shift
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
status=0
expect() {
  if [ ! -e "$prefix/$1" ]; then
    echo "missing after install: $1" >&2
    status=1
  fi
}
for f in bin/quorvel lib/quorvel/quorvel-lockscreen.so bin/pellick share/fontconfig/conf.avail/65-quorvel-cjk-alias.conf; do
  expect "$f"
done
for picture in "$@"; do
  expect "share/quorvel/$picture"
done
[ -x "$prefix/bin/quorvel" ] || { echo "quorvel is not executable" >&2; status=1; }
exit $status
