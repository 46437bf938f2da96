#!/usr/bin/env bash
# Runs a Windows program in the project's Wine prefix (ctest's emulator).
top=$(cd "$(dirname "$0")/../.." && pwd)
. "$top/tools/wine/env.sh"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" wine "$@"
fi
exec wine "$@"
