#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12, as root: Debian's packages
# first, then the steps that do not need each other side by side (Scintilla for each
# architecture, Zig and its C++ runtime, the arm64 root, the Wine prefixes). Each step
# prints a line when it starts and one with its time when it ends; its output is in
# build/setup-logs. Idempotent: a step whose stamp matches its inputs is skipped, so a
# second run only checks the stamps.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build
third=$build/third_party
setup_logs=$build/setup-logs
started=$SECONDS
. "$top/tools/setup/steps.sh"

# Three batches: mmdebstrap alone, with which Zig's download starts (below); then what the
# other ARM64 steps need (llvm-14 for its resource compiler), so that they go on while the
# third, much larger, is installed.
early_packages=(dpkg-dev make llvm-14 qemu-user-static xvfb xauth)
packages=(
  cmake ninja-build python3 python3-pefile python3-jsonschema nlohmann-json3-dev
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine wine32:i386 wine64 fonts-wine imagemagick unzip
  googletest libgtest-dev libbenchmark-dev clang-14 libclang-rt-14-dev clang-format-14
)
# npm fetches Zig. A machine with Node.js from elsewhere keeps its own npm. Otherwise npm
# runs from a Debian root of its own, unpacked by mmdebstrap beside the package installs
# (tools/setup/arm64.sh): installed, Debian's npm is some 400 packages, the longest part of
# the first batch, and Zig's download and runtime would wait for it.
npm_root=
if ! command -v npm >/dev/null || dpkg-query -W -f='${Status}' npm 2>/dev/null | grep -q 'ok installed'; then
  npm_root=$third/npm-root
fi

# The archive the machine already uses, for the source package and the arm64 root.
apt_mirror() {
  local uri
  uri=$(awk '/^URIs:/ {u=$2} /^Suites:/ && / bookworm( |$)/ {print u; exit}' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri=$(awk '$1=="deb" && $3=="bookworm" {print $2; exit}' /etc/apt/sources.list)
  fi
  [ -n "$uri" ] || { echo "setup: no bookworm entry in the apt sources to take the archive's address from" >&2; return 1; }
  echo "$uri"
}

apt_install() {
  # Without a sync after every file: a set-up cut short is run again anyway.
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    -o Dpkg::Options::=--force-unsafe-io "$@"
}
prepare_apt() {
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  # A deb-src entry for bookworm main, for Scintilla's source.
  local uri
  uri=$(apt_mirror)
  printf 'Types: deb-src\nURIs: %s\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$uri" >/etc/apt/sources.list.d/quorvel-src.sources
  apt-get update -q
  apt_install mmdebstrap
}
install_early_packages() { apt_install "${early_packages[@]}"; }
install_packages() { apt_install "${packages[@]}"; }
step_helpers[prepare_apt]="apt_mirror apt_install"
step_helpers[install_early_packages]=apt_install
step_helpers[install_packages]=apt_install

# Scintilla from Debian's scite source package, built in the build tree for each architecture.
scite_source() {
  rm -rf "$third/scite-src" "$third/src-dl" && mkdir -p "$third/src-dl"
  cd "$third/src-dl"
  apt-get source -q --download-only scite
  dpkg-source -x --no-check ./*.dsc "$third/scite-src"
  rm -rf "$third/src-dl"
}

build_scintilla() { # arch C++-compiler tool-prefix [make-variable...]
  local out=$third/scintilla-$1 cxx=$2 tools=$3
  shift 3
  rm -rf "$out" && cp -r "$third/scite-src/scintilla" "$out"
  # Its makefile links the runtime statically, so the DLL needs nothing beside it. Its
  # sources are compiled as a few unity batches (scintilla_batches): most of each file's
  # compile went into the same headers and template instantiations.
  local batches
  batches=$(scintilla_batches "$out/win32" 2)
  local make_it=(make -s -C "$out/win32" -j"$(nproc)" CXX="$cxx" AR="$tools-ar" RANLIB="$tools-ranlib"
    WINDRES="$tools-windres" COMPONENT_OBJS="$batches" "$@")
  # The compiles first (the static library is made of them); the resource and the link may
  # need packages still being installed, which scintilla_before_link then waits for.
  "${make_it[@]}" ../bin/libscintilla.a
  ${scintilla_before_link:-true}
  "${make_it[@]}" ../bin/Scintilla.dll
  cp "$out/bin/Scintilla.dll" "$out/Scintilla.dll"
}
# scintilla_batches WIN32-DIR N: writes N files that each include some of the library's
# sources, balanced by size, and prints their objects for the makefile's COMPONENT_OBJS.
scintilla_batches() {
  local dir=$1 n=$2 obj src i size
  local -a sizes=() names=()
  for ((i = 0; i < n; i++)); do sizes[i]=0; : >"$dir/UnityBatch$i.cxx"; names+=("./UnityBatch$i.o"); done
  # Largest first, each to the lightest batch so far.
  for obj in $(make -s -C "$dir" --eval 'quorvel-objs: ; @echo $(COMPONENT_OBJS)' quorvel-objs); do
    src=$(basename "$obj" .o).cxx
    [ -f "$dir/$src" ] || src=../src/$src
    [ -f "$dir/$src" ] || { echo "scintilla: no source for $obj" >&2; return 1; }
    echo "$(wc -c <"$dir/$src") $src"
  done | sort -rn | while read -r size src; do
    local lightest=0
    for ((i = 1; i < n; i++)); do ((sizes[i] < sizes[lightest])) && lightest=$i; done
    echo "#include \"$src\"" >>"$dir/UnityBatch$lightest.cxx"
    sizes[lightest]=$((sizes[lightest] + size))
  done || return 1
  echo "${names[*]}"
}
# Only the tests use it: -O1 takes a third less to build than its own -O3. Nothing uses its
# C++11 regular-expression search, which alone took a fifth of the build.
scintilla_x86() { build_scintilla x86 i686-w64-mingw32-g++-posix i686-w64-mingw32 CXXFLAGS=-O1 NO_CXX11_REGEX=1; }
scintilla_x64() { build_scintilla x64 x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32 CXXFLAGS=-O1 NO_CXX11_REGEX=1; }
# Linked with the flags of every other ARM64 link, so that it uses the runtime set-up built.
# Its resource compiler preprocesses with clang-14, from the large batch of packages.
scintilla_arm64() {
  local scintilla_before_link="await packages"
  build_scintilla arm64 "$top/tools/zig/aarch64-w64-mingw32-c++" "$top/tools/zig/aarch64-w64-mingw32" \
    CXXFLAGS="-O3 -fno-lto -DNDEBUG" STRIPOPTION= NO_CXX11_REGEX=1
}
for a in x86 x64 arm64; do step_helpers[scintilla_$a]="build_scintilla scintilla_batches"; done

# A Wine prefix, made under a display of its own (no Wine tool may run before one exists).
# DISPLAY_FROM: where xvfb-run starts looking for a free display, so that steps running side
# by side do not take the same one.
make_prefix() { # arch display-from
  local prefix
  prefix=$(QUORVEL_WINE_ARCH=$1 bash -c '. "$1/tools/wine/env.sh"; echo "$WINEPREFIX"' prefix "$top")
  rm -rf "$prefix"
  QUORVEL_WINE_ARCH=$1 xvfb-run -a -n "$2" bash -c '
    . "$1/tools/wine/env.sh"
    . "$1/tools/wine/prefix-settings.sh"
    w=(); [ "${QUORVEL_WINE_ARCH:-}" = arm64 ] && w=("$1/tools/setup/arm64-root.sh")
    "${w[@]}" wineboot -i >/dev/null 2>&1
    wine_prefix_settings "${w[@]}" wine
    "${w[@]}" wineserver -w' prefix "$top"
  grep -q '"Managed"="N"' "$prefix/user.reg" || { echo "the Wine prefix in $prefix was not created" >&2; return 1; }
}
wine_prefix() { make_prefix x86 30; }
arm64_prefix() { make_prefix arm64 60; }
step_helpers[wine_prefix]=make_prefix
step_helpers[arm64_prefix]=make_prefix
prefix_inputs=("$(cat "$top/tools/wine/env.sh" "$top/tools/wine/prefix-settings.sh")")

# The test command runs its Wine tests in several lanes side by side, each in a prefix of
# its own (tools/test.sh); the lanes' prefixes are copies of a new one, which is cheaper
# than making each. Nothing in a prefix names its own path. Its programs and DLLs (1.3 GB
# for x86 and x64) are only ever read, so the copies share them by hard links; everything
# else (the registry, the users' folders) is copied.
copy_prefix() {
  rm -rf "$copy_to" && cp -al "$copy_from" "$copy_to" && rm -f "$copy_to/.quorvel-stamp"
  find "$copy_to" -type f -links +1 \
    ! -path "$copy_to/drive_c/windows/system32/*" ! -path "$copy_to/drive_c/windows/syswow64/*" \
    ! -path "$copy_to/drive_c/windows/winsxs/*" -exec sh -c 'for f; do cp -p "$f" "$f.copy" && mv "$f.copy" "$f"; done' copy {} +
}
prefix_copies() { # from lane...
  local copy_from=$1 copy_to lane pid pids=() status=0
  shift
  for lane in "$@"; do
    copy_to=$build/wine-prefix-$lane
    step "wine-prefix-$lane" "$copy_to" copy_prefix "$(stamp_of "$copy_from")" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
  return $status
}
x86_prefixes() {
  step wine-prefix "$build/wine-prefix" wine_prefix "${prefix_inputs[@]}" || return 1
  prefix_copies "$build/wine-prefix" x86-soak x64 x64-soak faults real-x86 real-x64 real-x86-older real-x64-older
}

. "$top/tools/setup/arm64.sh"

rm -f "$setup_logs"/.*.ok "$setup_logs"/.*.failed
# Scintilla for ARM64 waits for the packages' mark: it is made however set-up ends.
trap '[ -e "$setup_logs/.packages.ok" ] || mark packages failed' EXIT
step apt /var/lib/quorvel-setup/apt prepare_apt
in_background "Zig and its C and C++ runtime" zig_tool_chain
step early-packages /var/lib/quorvel-setup/early install_early_packages "${early_packages[@]}"
step scite-source "$third/scite-src" scite_source
src=$(stamp_of "$third/scite-src")
in_background "Scintilla for ARM64" arm64_scintilla "$src"
in_background "the arm64 root and its Wine prefixes" arm64_wine

step packages /var/lib/quorvel-setup install_packages "${packages[@]}" || { mark packages failed; finish; exit 1; }
mark packages ok
in_background "Scintilla for x86" step scintilla-x86 "$third/scintilla-x86" scintilla_x86 "$src"
in_background "Scintilla for x64" step scintilla-x64 "$third/scintilla-x64" scintilla_x64 "$src"
in_background "the Wine prefixes" x86_prefixes
finish
echo "setup: ready in $((SECONDS - started)) s"
