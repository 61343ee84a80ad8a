#!/usr/bin/env bash
# Runs a command as root in the Debian system under DIR, with mount and PID
# namespaces of its own, and ends everything the command started with it:
#
#   scripts/in-chroot.sh DIR COMMAND [ARG...]
#
# The system gets a /dev of its own with only the few nodes a build, X
# servers, QEMU and the tests need, and no serial port of this machine
# (whose /dev/ttyS0 may be its console); pseudo-terminals of its own (a new
# devpts instance); a /proc that shows only its own processes; an empty
# /tmp and /run; this machine's name servers; and a clean environment.
# What is mounted here is seen nowhere else and goes with the namespace.
# Every process still in the namespace is killed when the command ends,
# when whatever started this script ends, however it ends, and when this
# script is killed with KILL (TERM and INT it ignores while it waits, as
# unshare does). Its standard input is /dev/null.
set -euo pipefail

if [ "${1:-}" != --in-namespace ]; then
  if [ $# -lt 2 ]; then
    echo "usage: $0 DIR COMMAND [ARG...]" >&2
    exit 2
  fi
  [ -x "$1/bin/sh" ] || { echo "in-chroot.sh: $1 holds no system" >&2; exit 2; }
  # This script again as the first process of the new PID namespace, which
  # the kernel empties when that process ends. unshare lets that process go
  # when it ends itself (--kill-child), and ends with whoever started this
  # script (--pdeathsig): it passes no TERM or INT on, it ignores them.
  exec setpriv --pdeathsig KILL unshare --mount --propagation private --pid --fork --kill-child -- \
    "$0" --in-namespace "$@" </dev/null
fi
shift
system=$(cd "$1" && pwd)
shift

# The system's root a mount point of its own, as a booted system's is, so
# that what runs there can make mount namespaces of its own (unshare
# --mount makes the root's mounts private, which a directory that is no
# mount point refuses). Everything below is mounted onto it.
mount --bind "$system" "$system"

mount -t proc -o nosuid,nodev,noexec proc "$system/proc"

mount -t tmpfs -o nosuid,mode=0755,size=64m dev "$system/dev"
while read -r node major minor; do
  mknod -m 0666 "$system/dev/$node" c "$major" "$minor"
done <<'NODES'
null 1 3
zero 1 5
full 1 7
random 1 8
urandom 1 9
tty 5 0
NODES
ln -s /proc/self/fd "$system/dev/fd"
ln -s /proc/self/fd/0 "$system/dev/stdin"
ln -s /proc/self/fd/1 "$system/dev/stdout"
ln -s /proc/self/fd/2 "$system/dev/stderr"
mkdir "$system/dev/pts" "$system/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5,nosuid,noexec devpts "$system/dev/pts"
ln -s pts/ptmx "$system/dev/ptmx"
mount -t tmpfs -o nosuid,nodev,mode=1777 shm "$system/dev/shm"

mount -t tmpfs -o nosuid,nodev,mode=1777 tmp "$system/tmp"
mount -t tmpfs -o nosuid,nodev,mode=0755 run "$system/run"
# Where serial libraries put their lock files, as a booted Debian has it.
mkdir -m 1777 "$system/run/lock"

if [ -e /etc/resolv.conf ] && [ -f "$system/etc/resolv.conf" ]; then
  mount --bind -o ro /etc/resolv.conf "$system/etc/resolv.conf"
fi

# Not exec: this shell stays the namespace's first process, which reaps
# what is left to it while the command runs.
status=0
chroot "$system" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  HOME=/root USER=root LOGNAME=root LANG=C.UTF-8 "$@" || status=$?
exit "$status"
