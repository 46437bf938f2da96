# The Win32 side: the plugin DLL, the stand-in editor and what they share.
enable_language(RC)

if(MINGW)
  # Static runtime: the DLL and the programs import only Windows' own DLLs.
  add_link_options(-static -static-libgcc -static-libstdc++)
  if(NOT DEFINED QUORVEL_ZIG_LIB)
    add_link_options(-Wl,--no-insert-timestamp)
    # Sections page-aligned in the file as in memory: Wine maps such an image's sections
    # straight from the file, and reads and copies them when they are not, at every load.
    # (Zig's linker takes no such option.)
    add_link_options(-Wl,--file-alignment,0x1000)
  endif()
endif()

if(DEFINED QUORVEL_ZIG_LIB)
  # Zig 0.11 builds its bundled libunwind with dllexport, so every DLL would export its 25
  # functions. Zig's own libunwind sources, built with those symbols hidden and first on
  # every link line, take its place.
  enable_language(C ASM)
  file(GLOB _unwind_sources ${QUORVEL_ZIG_LIB}/libunwind/src/*.c ${QUORVEL_ZIG_LIB}/libunwind/src/*.cpp
    ${QUORVEL_ZIG_LIB}/libunwind/src/*.S)
  add_library(quorvel_unwind STATIC ${_unwind_sources})
  # Its messages on the way to abort() through msvcrt's own fprintf, not MinGW's printf
  # formatting and gdtoa, which the DLL would carry only for them.
  target_compile_definitions(quorvel_unwind PRIVATE _LIBUNWIND_HIDE_SYMBOLS _LIBUNWIND_IS_NATIVE_ONLY __USE_MINGW_ANSI_STDIO=0)
  target_include_directories(quorvel_unwind PRIVATE ${QUORVEL_ZIG_LIB}/libunwind/include)
  target_compile_options(quorvel_unwind PRIVATE -w $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
  # And libc++abi's exception records, which would outlive the DLL, and its talkative
  # terminate handler.
  add_library(quorvel_libcxxabi OBJECT ${PROJECT_SOURCE_DIR}/runtime/eh_globals_libcxxabi.cpp
    ${PROJECT_SOURCE_DIR}/runtime/terminate_libcxxabi.cpp)
  link_libraries(quorvel_unwind quorvel_libcxxabi)
endif()

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# The stand-in editor's views: Scintilla.dll beside the programs, copied again whenever
# set-up rebuilds it.
if(DEFINED SCINTILLA_DLL)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/Scintilla.dll
    COMMAND ${CMAKE_COMMAND} -E copy ${SCINTILLA_DLL} ${CMAKE_BINARY_DIR}/Scintilla.dll
    DEPENDS ${SCINTILLA_DLL}
    COMMENT "Copying Scintilla.dll")
  add_custom_target(scintilla_dll ALL DEPENDS ${CMAKE_BINARY_DIR}/Scintilla.dll)
endif()

# No symbol table in what ships. Zig would build its runtime once more for a stripped link,
# so its DLLs are stripped afterwards.
# Nothing of the build's time either: the same sources give the same bytes. GNU ld leaves
# its time stamps out when asked; Zig's linker cannot be asked, so tools/release/pe.py zeroes them,
# and sets the header's CheckSum, which GNU ld writes and Zig's linker leaves at 0.
# Debian's Python, which has Debian's pefile, whatever python3 comes first on PATH.
set(QUORVEL_PYTHON /usr/bin/python3 CACHE FILEPATH "Python with pefile, for tools/release/pe.py")
function(quorvel_strip target)
  if(DEFINED QUORVEL_ZIG_LIB)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_STRIP} --strip-all $<TARGET_FILE:${target}>
      COMMAND ${QUORVEL_PYTHON} ${PROJECT_SOURCE_DIR}/tools/release/pe.py normalize $<TARGET_FILE:${target}>)
  elseif(MINGW)
    target_link_options(${target} PRIVATE -s)
  endif()
endfunction()

add_library(quorvel_win32 INTERFACE)
target_compile_definitions(quorvel_win32 INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
if(MINGW)
  # Everything runs on the editor's UI thread; guarded statics would pull in winpthreads.
  target_compile_options(quorvel_win32 INTERFACE -fno-threadsafe-statics)
endif()
target_link_libraries(quorvel_win32 INTERFACE user32 gdi32 comctl32)

add_library(quorvel_core STATIC
  commands/insert_table.cpp
  commands/modeless_window.cpp
  commands/frmtable.cpp
  commands/frmAbout.cpp
  host/plugin_base.cpp
  entry/main.cpp
  settings/settings_file.cpp)
target_link_libraries(quorvel_core PUBLIC quorvel_portable quorvel_win32 PRIVATE quorvel_warnings)

# Parts of GCC's runtime the DLLs replace (runtime/runtime_abi.cpp): the threads library's
# few primitives, over Win32 (runtime/runtime_threads.h) rather than winpthreads, which
# keeps a slot and two handles of the host's after every unload; and the talkative
# terminate handler. An object library, so that its definitions come before the
# runtime's archives on the link line.
add_library(quorvel_runtime INTERFACE)
if(MINGW AND NOT DEFINED QUORVEL_ZIG_LIB)
  target_sources(quorvel_core PRIVATE runtime/runtime_threads.cpp)
  add_library(quorvel_runtime_abi OBJECT runtime/runtime_abi.cpp)
  target_include_directories(quorvel_runtime_abi PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(quorvel_runtime_abi PRIVATE quorvel_warnings)
  target_link_libraries(quorvel_runtime INTERFACE $<TARGET_OBJECTS:quorvel_runtime_abi>)
endif()

# The version resource, from the one version in project().
configure_file(entry/version.rc.in ${CMAKE_BINARY_DIR}/version.rc @ONLY)
set(QUORVEL_VERSION_RC ${CMAKE_BINARY_DIR}/version.rc)

# The product. The .def pins the six undecorated exports and nothing else.
add_library(Quorvel SHARED entry/exports.cpp entry/Quorvel.def ${QUORVEL_VERSION_RC})
target_link_libraries(Quorvel PRIVATE quorvel_core quorvel_runtime quorvel_warnings)
set_target_properties(Quorvel PROPERTIES PREFIX "" OUTPUT_NAME Quorvel
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/plugins/Quorvel)
# Its link map beside it, for the notices test (tests/notices_test.py): what of the runtimes
# the DLL carries. The DLL's bytes do not depend on it.
if(MINGW)
  target_link_options(Quorvel PRIVATE -Wl,-Map=${CMAKE_BINARY_DIR}/plugins/Quorvel/Quorvel.map)
endif()
quorvel_strip(Quorvel)

# The stand-in editor.
add_library(standin_core STATIC standin/editor.cpp standin/plugin_host.cpp standin/screenshot.cpp standin/controls.cpp)
target_link_libraries(standin_core PUBLIC quorvel_portable quorvel_win32 PRIVATE quorvel_warnings)
target_include_directories(standin_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

add_executable(standin WIN32 standin/main.cpp standin/app.rc)
if(TARGET scintilla_dll)
  add_dependencies(standin scintilla_dll)
endif()
target_link_libraries(standin PRIVATE standin_core quorvel_warnings)
target_include_directories(standin PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/standin)
