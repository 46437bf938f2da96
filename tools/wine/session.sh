#!/usr/bin/env bash
# session.sh COMMAND ARGS...: runs COMMAND on a new virtual display, with one wineserver
# for the project's prefix kept alive for all of it, and exits with COMMAND's status.
# With QUORVEL_WINE_ARCH=arm64 the Wine is the arm64 one (tools/setup/arm64-root.sh).
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/env.sh"
if [ "${1:-}" != --on-display ]; then
  # Sessions for different prefixes may start together: each looks for a free display
  # from a number of its own, so that two never take the same one.
  case ${QUORVEL_WINE_LANE:-${QUORVEL_WINE_ARCH:-}} in
    x86-soak) from=150 ;; x64) from=200 ;; x64-soak) from=250 ;; arm64) from=300 ;; arm64-2) from=350 ;; arm64-3) from=450 ;; faults) from=400 ;; real-x86) from=500 ;; real-x64) from=550 ;; real-arm64) from=600 ;; real-x86-older) from=650 ;; real-x64-older) from=700 ;; *) from=100 ;;
  esac
  exec xvfb-run -a -n "$from" -s "-screen 0 1280x1024x24" "$0" --on-display "$@"
fi
shift
# QUORVEL_WINE_ARCH=arm64: the arm64 Wine, inside the arm64 root.
in_wine() { if [ "${QUORVEL_WINE_ARCH:-}" = arm64 ]; then "$here/../setup/arm64-root.sh" "$@"; else "$@"; fi; }
# A server left by an interrupted run would keep the display that is gone.
in_wine wineserver -k 2>/dev/null && in_wine wineserver -w
in_wine wineserver -p
# Start the prefix services now: started under ctest they would inherit its output
# pipes and keep it waiting after every test has ended.
in_wine wine cmd /c exit >/dev/null 2>&1 </dev/null
"$@"
status=$?
in_wine wineserver -k
exit $status
