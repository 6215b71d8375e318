#!/bin/sh
# version_check.sh VERSION SOURCE_DIR
# The project version is kept in CMakeLists.txt; the package's changelog and the manuals'
# footers repeat it and must not drift from it.
set -u
version=$1 src=$2
status=0
top=$(sed -n '1s/^quorvel (\([^)]*\)) .*/\1/p' "$src/debian/changelog")
if [ "$top" != "$version" ]; then
  echo "debian/changelog's top entry is '${top}', the project is $version"
  status=1
fi
for page in quorvel pellick; do
  said=$(sed -n 's/^\.TH .*"quorvel \([^"]*\)".*/\1/p' "$src/man/$page.1")
  if [ "$said" != "$version" ]; then
    echo "man/$page.1 says quorvel '${said}' in its .TH line, the project is $version"
    status=1
  fi
done
[ $status = 0 ] && echo "version $version everywhere"
exit $status
