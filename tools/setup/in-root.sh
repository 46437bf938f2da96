#!/usr/bin/env bash
# in-root.sh ROOT COMMAND ARGS...: runs COMMAND inside the Debian root at ROOT (as root), with
# /proc, /dev, /sys and /tmp (where the display lives) there, and the project's tree bound
# at the same path, so paths mean the same inside and out. All of it in a mount namespace
# of its own: the mounts go when the command (and whatever it left running) ends.
set -u
top=$(cd "$(dirname "$0")/../.." && pwd)
root=${1:?usage: in-root ROOT COMMAND ARGS...}
shift
[ -d "$root/usr" ] || { echo "in-root: no Debian root at $root: run tools/setup.sh" >&2; exit 2; }
root=$(cd "$root" && pwd)

mount_all() {
  mkdir -p "$root/proc" "$root/dev" "$root/sys" "$root/tmp"  # a root only unpacked may lack them
  mountpoint -q "$root/proc" || mount -t proc proc "$root/proc"
  mountpoint -q "$root/dev" || mount --rbind /dev "$root/dev"
  mountpoint -q "$root/sys" || mount --rbind /sys "$root/sys"
  # The display (its socket and xvfb-run's authority file) lives in /tmp.
  mountpoint -q "$root/tmp" || mount --rbind /tmp "$root/tmp"
  mkdir -p "$root$top"
  mountpoint -q "$root$top" || mount --bind "$top" "$root$top"
}
enter() {
  exec chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=dumb ${DISPLAY:+DISPLAY=$DISPLAY} ${XAUTHORITY:+XAUTHORITY=$XAUTHORITY} \
    ${WINEPREFIX:+WINEPREFIX=$WINEPREFIX} WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=} \
    ${QUORVEL_EXPECT_DPI:+QUORVEL_EXPECT_DPI=$QUORVEL_EXPECT_DPI} \
    bash -c 'cd "$1" 2>/dev/null || cd /; shift; exec "$@"' in-root "$PWD" "$@"
}

export -f mount_all enter
export root top
if mountpoint -q /; then
  exec unshare --mount --fork bash -c 'set -e; mount_all; enter "$@"' in-root "$@"
fi
# Inside a chroot / is no mount point, so unshare cannot make the namespace private; the
# root is bound onto itself and made private instead, so nothing mounted below it shows
# outside.
exec unshare --mount --propagation unchanged --fork bash -c '
  set -e
  mount --bind "$root" "$root"
  mount --make-rprivate "$root"
  mount_all
  enter "$@"' in-root "$@"
