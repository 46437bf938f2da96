# Sourced by the ARM64 compiler wrappers: where set-up put Zig, and its caches in the build tree.
zig_top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
ZIG=$zig_top/build/third_party/zig-0.11.0/zig
[ -x "$ZIG" ] || { echo "$(basename "$0"): no Zig at $ZIG: run tools/setup.sh as root" >&2; exit 2; }
export ZIG_GLOBAL_CACHE_DIR=$zig_top/build/third_party/zig-cache
export ZIG_LOCAL_CACHE_DIR=$ZIG_GLOBAL_CACHE_DIR
