#!/usr/bin/env bash
# Makes the Debian source package of this tree in DIR: the upstream tarball
# (what git has of the tree, changes not yet committed included, without
# debian/), the Debian part and the .dsc, and the source tree unpacked from
# them, ready for dpkg-buildpackage:
#
#   scripts/debian-source.sh DIR
#
# DIR then holds comtest_VERSION.orig.tar.xz, comtest_VERSION-REV.debian.tar.xz,
# comtest_VERSION-REV.dsc and comtest-VERSION/; it prints the .dsc's path. The
# same tree gives the same bytes: the tarball's order, owners and times are
# fixed, its times to the newest changelog entry's.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
[ $# -eq 1 ] || { echo "usage: $0 DIR" >&2; exit 2; }
mkdir -p "$1"
out=$(cd "$1" && pwd)

changelog=$root/debian/changelog
version=$(dpkg-parsechangelog -l "$changelog" -S Version)
upstream=${version%-*}
epoch=$(dpkg-parsechangelog -l "$changelog" -S Timestamp)
tree=comtest-$upstream
orig=comtest_$upstream.orig.tar.xz

# The tree's files: those git has, or in a copy of the tree without git (as
# scripts/test-debian13.sh makes), all but what git ignores; in one order.
files() {
  if [ "$(git -C "$root" rev-parse --show-toplevel 2>/dev/null)" = "$root" ]; then
    git -C "$root" ls-files -z --cached --others --exclude-standard
  else
    (cd "$root" && find . \( -path './build*' -o -path ./.cache -o -path ./.git -o -name __pycache__ \) -prune \
      -o ! -type d -printf '%P\0')
  fi | LC_ALL=C sort -z
}
# GNU tar's own order and metadata, made the same wherever and by whomever
# the tree was checked out.
pack() {
  tar -C "$root" --null --files-from=- --ignore-failed-read --sort=name --transform="s,^,$tree/," \
    --mtime="@$epoch" --owner=0 --group=0 --numeric-owner --mode=go-w,u+rw \
    --pax-option=exthdr.name=%d/PaxHeaders/%f,delete=atime,delete=ctime --format=posix "$@"
}

rm -rf "${out:?}/$tree" "$out"/comtest_"$upstream"*
files | grep -zv '^debian/' | pack -cf - | xz -6 -T1 >"$out/$orig"
# The source tree is the upstream tarball with this tree's debian/ in it.
tar -C "$out" -xf "$out/$orig"
files | grep -z '^debian/' | pack -cf - | tar -C "$out" -xf -
(cd "$out" && dpkg-source --build "$tree" >/dev/null)
echo "$out/comtest_$version.dsc"
