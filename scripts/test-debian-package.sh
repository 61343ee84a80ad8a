#!/usr/bin/env bash
# The Debian source package as Debian's own infrastructure takes it, for
# each release named (bookworm and trixie when none is):
#
#   scripts/test-debian-package.sh [--steps STEP,...] [RELEASE...]
#
# The steps are sbuild (with lintian), autopkgtest (on what sbuild built
# last) and reprotest; all three when --steps is not given.
#
# - sbuild builds it in a clean chroot of the release (mmdebstrap's buildd
#   variant: the essential packages and build-essential, nothing else), so
#   that its Build-Depends are proven, and runs the build-time tests;
# - lintian of that release checks the source and binary packages there
#   (--pedantic: no error and no warning);
# - autopkgtest runs debian/tests on the built package in a testbed made
#   from the same chroot;
# - reprotest builds the source twice in a system of the release, the second
#   time with another time, locale, time zone, build path, user, group,
#   umask, home, PATH, environment, kernel name, CPU count, host and domain
#   names, and finds the .deb files identical.
#
# Needs root: mmdebstrap, and the user namespaces of sbuild's and
# autopkgtest's unshare modes, which map root to the ids /etc/subuid and
# /etc/subgid give it (a range is added for root where there is none). The
# chroots and systems are made once under build-debian-package/ (or
# DEBIAN_PACKAGE_DIR) and reused; remove a release's to make it anew.
# DEBIAN_MIRROR names another Debian mirror.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
work=${DEBIAN_PACKAGE_DIR:-$root/build-debian-package}
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
usage() {
  echo "usage: $0 [--steps sbuild,autopkgtest,reprotest] [bookworm | trixie]..." >&2
  exit 2
}
steps=sbuild,autopkgtest,reprotest
if [ "${1:-}" = --steps ]; then
  [ $# -ge 2 ] || usage
  steps=$2
  shift 2
fi
for step in ${steps//,/ }; do
  case $step in
    sbuild | autopkgtest | reprotest) ;;
    *) usage ;;
  esac
done
step() { [[ ",$steps," == *",$1,"* ]]; }
releases=("$@")
[ ${#releases[@]} -gt 0 ] || releases=(bookworm trixie)
for release in "${releases[@]}"; do
  case $release in
    bookworm | trixie) ;;
    *) usage ;;
  esac
done
if [ "$(id -u)" -ne 0 ]; then
  echo "test-debian-package.sh: needs root (mmdebstrap, sbuild's and autopkgtest's namespaces)" >&2
  exit 2
fi

say() { echo "test-debian-package.sh: $*"; }
failed=()
fail() {
  say "$1: FAILED: $2"
  failed+=("$1: $2")
}

"$here/setup.sh" debian-package
# The ids that root's user namespaces map their users and groups to.
for ids in /etc/subuid /etc/subgid; do
  grep -q '^root:' "$ids" 2>/dev/null || echo "root:1000000:65536" >>"$ids"
done

mkdir -p "$work"
work=$(cd "$work" && pwd)
exec 9>"$work/lock"
if ! flock -n 9; then
  say "waiting for another run on $work to end"
  flock 9
fi

# A chroot is whole once its tarball has its final name.
make_chroot() {
  local release=$1 tarball=$work/chroots/$1-amd64.tar begun=$SECONDS
  if [ -f "$tarball" ]; then
    say "$release: reusing the chroot $tarball"
    return
  fi
  mkdir -p "$work/chroots"
  mmdebstrap --variant=buildd --skip=output/mknod "$release" "$tarball.partial" "$mirror" \
    >"$work/chroots/$release.log" 2>&1 || { cat "$work/chroots/$release.log" >&2; return 1; }
  mv "$tarball.partial" "$tarball"
  say "$release: made the chroot in $((SECONDS - begun)) s"
}

# The release's system for reprotest, unpacked from its chroot, with
# reprotest, what its variations use (faketime, the locales, sudo to build
# as another user), what the package's build needs, and that second user.
make_system() {
  local release=$1 system=$work/systems/$1 begun=$SECONDS
  if [ -f "$system/.comtest-system-made" ]; then
    say "$release: reusing the system $system"
    return
  fi
  rm -rf "$system"
  mkdir -p "$system"
  tar -C "$system" -xf "$work/chroots/$release-amd64.tar"
  echo force-unsafe-io >"$system/etc/dpkg/dpkg.cfg.d/unsafe-io"
  mkdir -p "$system/srv/source"
  cp "$source"/comtest_* "$system/srv/source/"
  "$here/in-chroot.sh" "$system" sh -ec '
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -q -y --no-install-recommends reprotest faketime diffoscope-minimal locales-all sudo
    apt-get build-dep -q -y /srv/source/comtest_*.dsc
    useradd --create-home --user-group comtest-build
    # reprotest runs its commands as sudo -h localhost, which the sudo of
    # Debian 12 (1.9.13) refuses but for listing privileges: a sudo before
    # it on PATH leaves that host out, which is this one anyway.
    printf "%s\n" "#!/bin/sh" "[ \"\$1\" = -h ] && [ \"\$2\" = localhost ] && shift 2" \
      "exec /usr/bin/sudo \"\$@\"" >/usr/local/bin/sudo
    chmod 755 /usr/local/bin/sudo' >"$system.log" 2>&1 ||
    { tail -n 40 "$system.log" >&2; return 1; }
  touch "$system/.comtest-system-made"
  say "$release: made the system for reprotest in $((SECONDS - begun)) s"
}

build_and_lint() {
  local release=$1 out=$work/out-$1 begun=$SECONDS
  rm -rf "$out"
  mkdir -p "$out"
  # The .changes names the release built for, the changelog unstable, where
  # an upload goes: that difference is this build's, not the package's.
  (cd "$out" && sbuild --chroot-mode=unshare --chroot="$work/chroots/$release-amd64.tar" --dist="$release" \
    --source --nolog -j"$(nproc)" --no-run-piuparts --no-run-autopkgtest \
    --run-lintian --lintian-opts="--pedantic --display-info --fail-on=error,warning" \
    --lintian-opts=--suppress-tags=distribution-and-changes-mismatch "$source/comtest_$version.dsc") \
    >"$out.log" 2>&1 || { tail -n 40 "$out.log" >&2; fail "$release" "sbuild (log: $out.log)"; return 1; }
  sed -n '/^Running lintian/,/^+---/p' "$out.log" | sed '/^+---/d'
  # Passed unless it found an error or a warning (--fail-on); info and
  # pedantic tags are shown above.
  grep -q '^I: Lintian run was successful\.$' "$out.log" || { fail "$release" "lintian (log: $out.log)"; return 1; }
  say "$release: sbuild and lintian passed in $((SECONDS - begun)) s"
}

run_autopkgtest() {
  local release=$1 out=$work/out-$1 begun=$SECONDS status=0
  rm -rf "$out/autopkgtest"
  autopkgtest --output-dir="$out/autopkgtest" --setup-commands="apt-get update" \
    "$out/comtest_${version}_amd64.deb" "$out/comtest_$version.dsc" -- \
    unshare --release "$release" --arch amd64 --tarball "$work/chroots/$release-amd64.tar" \
    >"$out/autopkgtest.log" 2>&1 || status=$?
  cat "$out/autopkgtest/summary" 2>/dev/null || true
  # 0: all passed; 2: some were skipped, none failed.
  if [ "$status" -ne 0 ] && [ "$status" -ne 2 ]; then
    fail "$release" "autopkgtest, status $status (log: $out/autopkgtest.log)"
    return 1
  fi
  say "$release: autopkgtest passed in $((SECONDS - begun)) s"
}

run_reprotest() {
  local release=$1 system=$work/systems/$1 begun=$SECONDS
  rm -rf "$system/srv/source" "$system/srv/reprotest" "$system/srv/tmp"
  mkdir -p "$system/srv/source"
  # The builds in the system's own folder, not in a /tmp in memory.
  mkdir -m 1777 "$system/srv/tmp"
  cp "$source"/comtest_* "$system/srv/source/"
  # What the source builds with now, which may have changed since the system was made.
  "$here/in-chroot.sh" "$system" env DEBIAN_FRONTEND=noninteractive \
    apt-get build-dep -q -y "/srv/source/comtest_$version.dsc" >"$system-build-dep.log" 2>&1 ||
    { tail -n 20 "$system-build-dep.log" >&2; fail "$release" "apt-get build-dep in $system"; return 1; }
  # All of reprotest's variations but the order of directory entries,
  # which needs FUSE (disorderfs), absent from the system's /dev. The host
  # and domain names are set in a UTS namespace that sudo makes, as they
  # must be when the build runs as another user. The second build's clock
  # is always set ahead (reprotest would otherwise pick at random whether to
  # fake it, for sources as new as these). The first build runs on half the
  # processors, the second on all. Both leave the build-time tests out
  # (nocheck), which build nothing that goes into the package and which
  # sbuild runs: under faketime's clock their timed waits go wrong (a test
  # of a resolver's time limit hung for its whole minute).
  if "$here/in-chroot.sh" "$system" env TMPDIR=/srv/tmp DEB_BUILD_OPTIONS=nocheck \
      reprotest --verbosity=1 --store-dir=/srv/reprotest \
      --min-cpus=$(($(nproc) / 2 > 0 ? $(nproc) / 2 : 1)) --variations=+all,-fileordering \
      --vary=user_group.available+=comtest-build:comtest-build --vary=domain_host.use_sudo=1 \
      --vary=time.faketimes+=+398days+5hours \
      "/srv/source/comtest_$version.dsc" -- null >"$system-reprotest.log" 2>&1; then
    say "$release: reprotest found the two builds identical in $((SECONDS - begun)) s"
  else
    tail -n 60 "$system-reprotest.log" >&2
    fail "$release" "reprotest (log: $system-reprotest.log, differences: $system/srv/reprotest)"
  fi
}

source=$work/source
"$here/debian-source.sh" "$source" >/dev/null
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
for release in "${releases[@]}"; do
  make_chroot "$release" || { fail "$release" "making the chroot"; continue; }
  if ! step sbuild || build_and_lint "$release"; then
    if step autopkgtest; then run_autopkgtest "$release" || true; fi
  fi
  if step reprotest; then
    make_system "$release" || { fail "$release" "making the system for reprotest"; continue; }
    run_reprotest "$release" || true
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  say "failed: ${failed[*]}"
  exit 1
fi
say "passed on ${releases[*]}"
