# Sourced by every script that runs Wine: the project's own prefix and a fixed environment,
# whatever the caller's holds (another WINEPREFIX, no locale, a POSIX locale).
wine_top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=$wine_top/build/wine-prefix
# The x64 tests and the arm64 Wine (tools/arm64-root) have prefixes of their own, so that
# the three test runs can go side by side, each with its own wineserver and display.
case ${QUORVEL_WINE_ARCH:-} in
  x64) WINEPREFIX=$wine_top/build/wine-prefix-x64 ;;
  arm64) WINEPREFIX=$wine_top/build/wine-prefix-arm64 ;;
esac
export WINEDEBUG=-all
# A new prefix would otherwise offer to install Mono and Gecko.
export WINEDLLOVERRIDES='mscoree,mshtml='
# Wine turns Windows file names into Unix ones through the locale's character set: without
# UTF-8 no name outside ASCII can be made. C.UTF-8 is built into Debian's libc.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset LANGUAGE
unset wine_top
