#!/usr/bin/env bash
# The suite on Debian 13 (trixie): scripts/test.sh as it is, without the
# Windows stage (the Windows build is the same on both releases), run as
# root on a clean copy of this tree inside a Debian 13 system of its own,
# which debootstrap makes under build-debian13/ the first time and which is
# reused after that. Needs root, for debootstrap, the chroot and its mounts.
#
#   scripts/test-debian13.sh               the system, what the suite needs in it, and the suite
#   scripts/test-debian13.sh --prepare     only the system and what the suite needs in it
#   scripts/test-debian13.sh --build-only  that, and the suite's builds (test.sh --build-only),
#                                          which a later run finds up to date
#
# The system runs through scripts/in-chroot.sh: namespaces of its own, a
# /dev without this machine's serial ports, and nothing left mounted or
# running when it ends. DEBIAN13_DIR names another folder for it, and
# DEBIAN13_MIRROR another Debian mirror to make it from.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
work=${DEBIAN13_DIR:-$root/build-debian13}
mirror=${DEBIAN13_MIRROR:-http://deb.debian.org/debian}
# Where the copy of the tree lies inside the system.
tree=/comtest

case "${1:-}" in
  "" | --prepare | --build-only) step=${1:-} ;;
  *) echo "usage: $0 [--prepare | --build-only]" >&2; exit 2 ;;
esac
if [ "$(id -u)" -ne 0 ]; then
  echo "test-debian13.sh: needs root (debootstrap, chroot, mounts): run it as root or with sudo" >&2
  exit 2
fi

say() { echo "test-debian13.sh: $*"; }

make_system() {
  # A system is whole once debootstrap and the settings below are done;
  # anything else is what an interrupted run left, and is made anew.
  if [ -f "$system/.comtest-system-made" ]; then
    say "reusing the Debian 13 system in $system"
    return
  fi
  "$here/setup.sh" debian13
  rm -rf "$system"
  mkdir -p "$system/dev"
  # debootstrap makes /dev/console, which leads to this machine's console,
  # unless something is there already.
  mknod -m 0666 "$system/dev/console" c 1 3
  local begun=$SECONDS
  # In namespaces of its own, as scripts/in-chroot.sh runs the system: the
  # /proc and /sys it mounts into the system, and whatever it starts there,
  # go away with it, also when it fails or this script is stopped.
  setpriv --pdeathsig KILL unshare --mount --propagation private --pid --fork --kill-child -- \
    debootstrap --variant=minbase trixie "$system" "$mirror"
  cat >"$system/etc/apt/sources.list.d/debian.sources" <<EOF
Types: deb
URIs: $mirror
Suites: trixie trixie-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://deb.debian.org/debian-security
Suites: trixie-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  rm -f "$system/etc/apt/sources.list"
  # A throwaway system: dpkg need not wait for its files to reach the disk.
  echo force-unsafe-io >"$system/etc/dpkg/dpkg.cfg.d/unsafe-io"
  touch "$system/.comtest-system-made"
  say "made the Debian 13 system in $((SECONDS - begun)) s"
}

copy_tree() {
  # What git has of the tree, as it is now (changes not yet committed
  # included), without the builds and whatever else git ignores. The
  # copy's own builds are kept, as a tree's own are, so that a run after
  # --build-only finds them up to date; the files keep their times.
  mkdir -p "${system:?}$tree"
  find "$system$tree" -mindepth 1 -maxdepth 1 ! -name 'build*' -exec rm -rf {} +
  git -C "$root" ls-files -z --cached --others --exclude-standard |
    tar -C "$root" --null --files-from=- --ignore-failed-read -cf - |
    tar -C "$system$tree" --no-same-owner -xf -
}

# The kernel that the hardware stage boots needs no initramfs of its own
# (the stage makes the guest's root itself): INITRD=No skips making one.
in_system() {
  "$here/in-chroot.sh" "$system" env INITRD=No "$@"
}

# What the builds need, or with --tests all the suite needs; test.sh
# installs the rest while it builds. dpkg --configure -a finishes what an
# interrupted run left half done.
install_packages() {
  local begun=$SECONDS
  in_system sh -c "dpkg --configure -a && $tree/scripts/setup.sh $1"
  say "installed what the $2 need in $((SECONDS - begun)) s"
}

mkdir -p "$work"
work=$(cd "$work" && pwd)
system=$work/system
# One run at a time on one system.
exec 9>"$work/lock"
if ! flock -n 9; then
  say "waiting for another run on $work to end"
  flock 9
fi
make_system
copy_tree
if [ "$step" = --prepare ]; then
  install_packages --tests suite
  exit 0
fi
install_packages --builds builds

begun=$SECONDS
status=0
in_system "$tree/scripts/test.sh" ${step:+"$step"} || status=$?
if [ "$step" = --build-only ]; then
  say "built the suite on Debian 13 in $((SECONDS - begun)) s, status $status"
else
  say "the suite on Debian 13 ended with status $status in $((SECONDS - begun)) s"
fi
exit "$status"
