#!/usr/bin/env bash
# Runs a Windows ARM64 program in the arm64 Wine, inside the arm64 Debian root (ctest's
# emulator for the arm64 preset). Needs the display and wineserver of tools/wine/session.sh.
here=$(cd "$(dirname "$0")" && pwd)
export QUORVEL_WINE_ARCH=arm64
. "$here/env.sh"
exec "$here/../setup/arm64-root.sh" wine "$@"
