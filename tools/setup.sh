#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12, as root.
# Idempotent: a second run only checks and returns.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build
third=$build/third_party
stamp_pkgs=/var/lib/quorvel-setup.pkgs

packages=(
  cmake ninja-build make pkg-config dpkg-dev file zip unzip
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine wine32:i386 wine64 fonts-wine xvfb xauth x11-utils imagemagick
  googletest libgtest-dev libbenchmark-dev clang-14 libclang-rt-14-dev valgrind
  llvm-14 qemu-user-static debootstrap
)

need_install=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  need_install=1
fi

# A deb-src entry for bookworm main, with the URI the machine already uses.
src_list=/etc/apt/sources.list.d/quorvel-src.sources
if [ ! -f "$src_list" ]; then
  uri=$(awk '/^URIs:/ {u=$2} /^Suites:/ && / bookworm( |$)/ {print u; exit}' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri=$(awk '$1=="deb" && $3=="bookworm" {print $2; exit}' /etc/apt/sources.list)
  fi
  [ -n "$uri" ] || { echo "setup: no bookworm entry in the apt sources to take a deb-src URI from" >&2; exit 1; }
  printf 'Types: deb-src\nURIs: %s\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' "$uri" >"$src_list"
  need_install=1
fi

want=$(printf '%s\n' "${packages[@]}" | sha256sum | cut -c1-16)
if [ "$need_install" = 1 ] || [ "$(cat "$stamp_pkgs" 2>/dev/null)" != "$want" ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${packages[@]}"
  echo "$want" >"$stamp_pkgs"
fi

# Scintilla.dll (32- and 64-bit) from Debian's scite source package, built in the build tree.
mkdir -p "$third"
if [ ! -d "$third/scite-src/scintilla/win32" ]; then
  rm -rf "$third/scite-src" "$third/src-dl" && mkdir -p "$third/src-dl"
  (cd "$third/src-dl" && apt-get source -q --download-only scite >/dev/null && dpkg-source -x --no-check ./*.dsc "$third/scite-src" >/dev/null)
  rm -rf "$third/src-dl"
fi
build_scintilla() { # arch C++-compiler tool-prefix
  local out=$third/scintilla-$1
  [ -f "$out/Scintilla.dll" ] && return 0
  rm -rf "$out" && cp -r "$third/scite-src/scintilla" "$out"
  # Its makefile links the runtime statically, so the DLL needs nothing beside it.
  make -s -C "$out/win32" -j"$(nproc)" \
    CXX="$2" AR="$3-ar" RANLIB="$3-ranlib" WINDRES="$3-windres" \
    ../bin/Scintilla.dll >"$out/build.log" 2>&1 || { tail -20 "$out/build.log" >&2; exit 1; }
  cp "$out/bin/Scintilla.dll" "$out/Scintilla.dll"
}
build_scintilla x86 i686-w64-mingw32-g++-posix i686-w64-mingw32
build_scintilla x64 x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32

# The Wine prefix, created under a display so its desktop has one.
. "$top/tools/wine-env.sh"
prefix=$WINEPREFIX
if [ ! -f "$prefix/.quorvel-ready-2" ]; then
  rm -rf "$prefix"
  xvfb-run -a bash -c '. "$1/tools/wine-prefix-settings.sh"; wineboot -i >/dev/null 2>&1; wine_prefix_settings wine; wineserver -w' \
    prefix "$top"
  grep -q '"Managed"="N"' "$prefix/user.reg" 2>/dev/null \
    || { echo "setup: the Wine prefix in $prefix was not created" >&2; exit 1; }
  touch "$prefix/.quorvel-ready-2"
fi

# ARM64: Zig, the arm64 root with its Wine, and Scintilla built with the same compiler.
. "$top/tools/setup-arm64.sh"
build_scintilla arm64 "$top/tools/zig/aarch64-w64-mingw32-c++" "$top/tools/zig/aarch64-w64-mingw32"
arm64_prefix
echo "setup: ready"
