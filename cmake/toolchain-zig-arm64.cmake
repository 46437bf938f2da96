# Cross build for Windows on ARM64 with Zig 0.11's clang (aarch64-windows-gnu: the MinGW-w64
# CRT and headers, libc++), through the wrappers in tools/zig; set-up installs Zig.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ARM64)
set(QUORVEL_ARCH aarch64)
set(_zig_tools ${CMAKE_CURRENT_LIST_DIR}/../tools/zig)
set(QUORVEL_ZIG_LIB ${CMAKE_CURRENT_LIST_DIR}/../build/third_party/zig-0.11.0/lib)
if(NOT EXISTS ${QUORVEL_ZIG_LIB}/libunwind/src/libunwind.cpp)
  message(FATAL_ERROR "Zig 0.11.0 is not in build/third_party: run tools/setup.sh as root")
endif()
set(CMAKE_C_COMPILER ${_zig_tools}/aarch64-w64-mingw32-cc)
set(CMAKE_CXX_COMPILER ${_zig_tools}/aarch64-w64-mingw32-c++)
set(CMAKE_RC_COMPILER ${_zig_tools}/aarch64-w64-mingw32-windres)
set(CMAKE_AR ${_zig_tools}/aarch64-w64-mingw32-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_zig_tools}/aarch64-w64-mingw32-ranlib CACHE FILEPATH "")

# ctest runs the Windows programs in the arm64 Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine/run-arm64.sh)

# Zig builds its C and C++ runtime once for each optimisation mode, strip setting and LTO
# setting, and keeps it in its cache; each costs minutes. Every link here uses one:
# optimised, not stripped, static, without LTO, from the compiler's identification on (it
# links straight from a source, where Zig would otherwise choose LTO and a second runtime).
# Set-up builds it ahead (tools/setup/arm64.sh), and the product is stripped after linking
# (cmake/windows.cmake).
set(CMAKE_C_FLAGS_INIT "-O3 -fno-lto")
set(CMAKE_CXX_FLAGS_INIT "-O3 -fno-lto")
set(CMAKE_TRY_COMPILE_CONFIGURATION Release)
set(CMAKE_STRIP /usr/bin/llvm-strip-14 CACHE FILEPATH "")
