# Sourced by every script that runs Wine: the project's own prefix and a fixed environment,
# whatever the caller's holds (another WINEPREFIX, no locale, a POSIX locale).
wine_top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=$wine_top/build/wine-prefix
# The arm64 Wine (tools/arm64-root) has a prefix of its own.
[ "${QUORVEL_WINE_ARCH:-}" = arm64 ] && WINEPREFIX=$wine_top/build/wine-prefix-arm64
export WINEDEBUG=-all
# A new prefix would otherwise offer to install Mono and Gecko.
export WINEDLLOVERRIDES='mscoree,mshtml='
# Wine turns Windows file names into Unix ones through the locale's character set: without
# UTF-8 no name outside ASCII can be made. C.UTF-8 is built into Debian's libc.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset LANGUAGE
unset wine_top
