#!/bin/sh
# cmake --install puts both programs, the four pictures and the font alias under the prefix.
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
status=0
for f in bin/quorvel bin/pellick share/quorvel/bk.png share/quorvel/board_bk.png \
         share/quorvel/inactive.png share/quorvel/active.png \
         share/fontconfig/conf.avail/65-quorvel-cjk-alias.conf; do
  if [ ! -e "$prefix/$f" ]; then
    echo "missing after install: $f" >&2
    status=1
  fi
done
[ -x "$prefix/bin/quorvel" ] || { echo "quorvel is not executable" >&2; status=1; }
exit $status
