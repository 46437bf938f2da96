#!/usr/bin/env bash
# arm64-root.sh COMMAND ARGS...: runs COMMAND inside the arm64 Debian root (tools/setup/in-root.sh),
# where its programs run through qemu.
set -u
top=$(cd "$(dirname "$0")/../.." && pwd)
[ -f /proc/sys/fs/binfmt_misc/qemu-aarch64 ] || {
  echo "arm64-root: binfmt_misc has no qemu-aarch64 entry (not mounted, or not registered), so ARM64 programs cannot run here" >&2
  exit 2; }
exec "$top/tools/setup/in-root.sh" "$top/build/third_party/arm64-root" "$@"
