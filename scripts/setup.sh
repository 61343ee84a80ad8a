#!/usr/bin/env bash
# Installs, with apt-get, whatever the packages listed in scripts/packages/
# name and this machine lacks. Does nothing when all are there.
#
#   scripts/setup.sh             every list
#   scripts/setup.sh --tests     what scripts/test.sh needs: every list but
#                                bench.txt, debian13.txt and debian-package.txt,
#                                and windows.txt only when COMTEST_QT_WIN64 is set
#   scripts/setup.sh --builds    of those, what its builds need: build.txt,
#                                fuzz.txt and (as above) windows.txt
#   scripts/setup.sh build e2e   only scripts/packages/build.txt and e2e.txt
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

names=("$@")
case "${1:-}" in
  --tests | --builds)
    names=()
    for list in "$here"/packages/*.txt; do
      name=$(basename "$list" .txt)
      case $name in
        bench | debian13 | debian-package) continue ;;
        windows) [ -n "${COMTEST_QT_WIN64:-}" ] || continue ;;
        build | fuzz) ;;
        *) [ "$1" = --tests ] || continue ;;
      esac
      names+=("$name")
    done
    ;;
esac

lists=()
for name in "${names[@]}"; do
  [ -f "$here/packages/$name.txt" ] || { echo "setup.sh: no list scripts/packages/$name.txt" >&2; exit 2; }
  lists+=("$here/packages/$name.txt")
done
[ ${#lists[@]} -gt 0 ] || lists=("$here"/packages/*.txt)

wanted=$(sed -e 's/#.*//' "${lists[@]}" | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
missing=()
for package in $wanted; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
# Another apt run (an unattended upgrade, a second setup) holds dpkg's lock
# for a while: wait for it rather than fail.
apt=(apt-get -o DPkg::Lock::Timeout=600)
"${sudo[@]}" "${apt[@]}" update -q
"${sudo[@]}" "${apt[@]}" install -y -q --no-install-recommends "${missing[@]}"
