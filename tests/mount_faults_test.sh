#!/usr/bin/env bash
# mount_faults_test.sh: the plugin's configuration directory where the disk refuses it, in a
# mount namespace of this test's own (a read-only mount refuses root too): an existing
# Quorvel.ini on a read-only bind mount, the same on a tiny tmpfs filled to the last byte,
# and a directory that cannot be created under a read-only parent. The x86 build's
# MountFaults tests then load the plugin with each (tests/reliability_test.cpp). Where
# mounts are not allowed, it fails and says why.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
base=$top/build/mount-faults
fail() { echo "mount_faults_test: $*"; exit 1; }
[ "$(id -u)" = 0 ] || fail "needs root, for a mount namespace of its own"
command -v unshare >/dev/null || fail "no unshare (util-linux)"
rm -rf "$base" && mkdir -p "$base/ro" "$base/full" "$base/roparent" || fail "cannot make $base"
ini='[SomeSection]\r\nSomeKey=7\r\n'

export top base ini
# Inside a chroot / is no mount point, so the namespace is made private from $base down.
unshare --mount --propagation unchanged --fork bash -c '
  set -u
  fail() { echo "mount_faults_test: $*"; exit 1; }
  mount --bind "$base" "$base" && mount --make-rprivate "$base" \
    || fail "mounts are not allowed here (mount --bind failed), so these faults cannot be made"
  printf "$ini" >"$base/ro/Quorvel.ini"
  mount --bind "$base/ro" "$base/ro" && mount -o remount,bind,ro "$base/ro" \
    || fail "a read-only bind mount is not allowed here"
  mount -t tmpfs -o size=16k tmpfs "$base/full" || fail "a tmpfs cannot be mounted here"
  printf "$ini" >"$base/full/Quorvel.ini"
  dd if=/dev/zero of="$base/full/filler" bs=512 2>/dev/null
  [ "$(df --output=avail "$base/full" | tail -n 1 | tr -d " ")" = 0 ] || fail "the tmpfs did not fill up"
  mount --bind "$base/roparent" "$base/roparent" && mount -o remount,bind,ro "$base/roparent" \
    || fail "a read-only bind mount is not allowed here"
  touch "$base/ro/probe" 2>/dev/null && fail "root can still write to the read-only mount"
  win() { echo "Z:$1" | tr / "\\\\"; }
  export QUORVEL_RO_DIR=$(win "$base/ro") QUORVEL_FULL_DIR=$(win "$base/full")
  export QUORVEL_RO_PARENT_DIR=$(win "$base/roparent/npp/plugins/Config")
  cd "$top/build/x86" && QUORVEL_WINE_LANE=faults QUORVEL_WINE_ARCH=x86 timeout 300 "$top/tools/wine/session.sh" \
    wine wine_tests.exe --gtest_filter="MountFaults*" | tee "$base/gtest.log"
  status=${PIPESTATUS[0]}
  grep -q "^\[  PASSED  \] 1 test" "$base/gtest.log" || { echo "mount_faults_test: the MountFaults test did not run and pass"; status=1; }
  echo "mount_faults_test: after the write-back: full tmpfs ini: $(od -An -c "$base/full/Quorvel.ini" | tr -s " " | tr -d "\n")"
  exit $status'
