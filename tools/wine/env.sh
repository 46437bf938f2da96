# Sourced by every script that runs Wine: the project's own prefix and a fixed environment,
# whatever the caller's holds (another WINEPREFIX, no locale, a POSIX locale).
wine_top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# The test command runs several lanes side by side (tools/test.sh), each with a prefix, a
# wineserver and a display of its own: QUORVEL_WINE_LANE names it, by default the
# architecture. The arm64 Wine (QUORVEL_WINE_ARCH=arm64, tools/setup/arm64-root.sh) has its own.
wine_lane=${QUORVEL_WINE_LANE:-${QUORVEL_WINE_ARCH:-x86}}
if [ "$wine_lane" = x86 ]; then
  export WINEPREFIX=$wine_top/build/wine-prefix
else
  export WINEPREFIX=$wine_top/build/wine-prefix-$wine_lane
fi
export WINEDEBUG=-all
# A new prefix would otherwise offer to install Mono and Gecko.
export WINEDLLOVERRIDES='mscoree,mshtml='
# Wine turns Windows file names into Unix ones through the locale's character set: without
# UTF-8 no name outside ASCII can be made. C.UTF-8 is built into Debian's libc.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset LANGUAGE
unset wine_top wine_lane
