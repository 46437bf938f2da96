# Cross build with MinGW-w64; QUORVEL_ARCH selects i686 (default) or x86_64.
set(CMAKE_SYSTEM_NAME Windows)
if(NOT DEFINED QUORVEL_ARCH)
  set(QUORVEL_ARCH i686)
endif()
set(CMAKE_SYSTEM_PROCESSOR ${QUORVEL_ARCH})
set(_triplet ${QUORVEL_ARCH}-w64-mingw32)

find_program(CMAKE_CXX_COMPILER NAMES ${_triplet}-g++-posix)
find_program(CMAKE_C_COMPILER NAMES ${_triplet}-gcc-posix)
find_program(CMAKE_RC_COMPILER NAMES ${_triplet}-windres)
if(NOT CMAKE_CXX_COMPILER OR NOT CMAKE_C_COMPILER OR NOT CMAKE_RC_COMPILER)
  message(FATAL_ERROR "${_triplet}-g++-posix, -gcc-posix or -windres not found: run tools/setup.sh as root")
endif()
# windres preprocesses with ${_triplet}-gcc, whichever variant Debian's alternatives point
# it at; named here, it is the posix one the build record lists.
set(CMAKE_RC_FLAGS_INIT "--preprocessor=${CMAKE_C_COMPILER} --preprocessor-arg=-E --preprocessor-arg=-xc --preprocessor-arg=-DRC_INVOKED")

set(CMAKE_FIND_ROOT_PATH /usr/${_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# ctest runs the Windows programs as they are.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine/run.sh)
