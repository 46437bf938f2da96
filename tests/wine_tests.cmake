# Tests that run under Wine: the plugin's Win32 side against the stand-in editor's
# real Scintilla views, and the built DLL loaded as the editor loads it.

# The helpers both test programs share, compiled once.
add_library(wine_support STATIC wine_support.cpp)
target_include_directories(wine_support PUBLIC ${PROJECT_SOURCE_DIR}/standin)
target_link_libraries(wine_support PUBLIC quorvel_core standin_core PRIVATE quorvel_warnings)

add_executable(wine_tests
  host_test.cpp
  command_table_test.cpp
  insert_table_test.cpp
  windows_test.cpp
  settings_test.cpp
  plugin_test.cpp
  reliability_test.cpp
  allocation_faults_test.cpp
  box_guard.cpp
  object_counts.cpp
  ${PROJECT_SOURCE_DIR}/standin/app.rc)
target_include_directories(wine_tests PRIVATE ${PROJECT_SOURCE_DIR}/standin)
# The one version, from project(), for the version resource's check.
target_compile_definitions(wine_tests PRIVATE QUORVEL_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  QUORVEL_VERSION_MINOR=${PROJECT_VERSION_MINOR} QUORVEL_VERSION_PATCH=${PROJECT_VERSION_PATCH})
# The DLL's own thread primitives for GCC's runtime, built with MinGW only.
if(TARGET quorvel_runtime_abi)
  target_sources(wine_tests PRIVATE runtime_threads_test.cpp)
  set(_runtime_suites RuntimeThreads)
endif()
target_link_libraries(wine_tests PRIVATE wine_support quorvel_warnings GTest::gtest_main version shlwapi psapi)
set_target_properties(wine_tests PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
add_dependencies(wine_tests Quorvel)
if(TARGET scintilla_dll)
  add_dependencies(wine_tests scintilla_dll)
endif()
# The fuzz seeds, as Wine sees the source tree (its Z: drive is /).
string(REPLACE "/" "\\\\" _corpus "Z:${PROJECT_SOURCE_DIR}/tests/fuzz/corpus")
target_compile_definitions(wine_tests PRIVATE "QUORVEL_FUZZ_CORPUS=L\"${_corpus}\"")
# ARM64 runs emulated, about ten times slower, each Wine start taking seconds: the soak
# and the second DPI run stay with x86 and x64.
if(QUORVEL_ARCH STREQUAL "aarch64")
  set(QUORVEL_EMULATED ON)
endif()
if(NOT QUORVEL_EMULATED)
  add_test(NAME wine_Soak COMMAND wine_tests --gtest_filter=Soak*.*)
  set_tests_properties(wine_Soak PROPERTIES RESOURCE_LOCK wine-prefix TIMEOUT 900)
endif()

# Plugins the stand-in editor must refuse, in plugins\<name>\<name>.dll like a real one.
foreach(bad BadExports NoCommands)
  add_library(${bad} SHARED fixtures/bad_plugins.cpp fixtures/${bad}.def)
  target_link_libraries(${bad} PRIVATE quorvel_win32)
  target_compile_definitions(${bad} PRIVATE BAD_PLUGIN_KIND=$<IF:$<STREQUAL:${bad},BadExports>,1,2>)
  set_target_properties(${bad} PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/plugins/${bad})
  add_dependencies(wine_tests ${bad})
endforeach()

# An escaped exception under the DLLs' own terminate handler: abort(), and not a word.
add_executable(terminate_probe fixtures/terminate_probe.cpp)
target_link_libraries(terminate_probe PRIVATE quorvel_core quorvel_runtime quorvel_warnings)
add_test(NAME terminate_quiet COMMAND terminate_probe)
set_tests_properties(terminate_quiet PROPERTIES RESOURCE_LOCK wine-prefix TIMEOUT 120)

# The plugin built with allocation functions that count and can fail a chosen call, for the
# allocation sweep. Only the tests load it; tools/release/check-dll.sh shows the packaged DLL has no hook.
add_library(QuorvelFaults SHARED ${PROJECT_SOURCE_DIR}/entry/exports.cpp fixtures/alloc_faults.cpp
  fixtures/QuorvelFaults.def ${QUORVEL_VERSION_RC})
target_compile_definitions(QuorvelFaults PRIVATE QUORVEL_ALLOCATION_FAULTS)
target_link_libraries(QuorvelFaults PRIVATE quorvel_core quorvel_runtime quorvel_warnings)
set_target_properties(QuorvelFaults PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/plugins/QuorvelFaults)
add_dependencies(wine_tests QuorvelFaults)

# The exports linked straight into a program, to follow the plugin's state through its lifecycle.
add_executable(lifecycle_tests lifecycle_test.cpp box_guard.cpp ${PROJECT_SOURCE_DIR}/entry/exports.cpp
  ${PROJECT_SOURCE_DIR}/standin/app.rc)
target_include_directories(lifecycle_tests PRIVATE ${PROJECT_SOURCE_DIR}/standin)
target_link_libraries(lifecycle_tests PRIVATE wine_support quorvel_warnings GTest::gtest_main)
add_test(NAME wine_Lifecycle COMMAND lifecycle_tests)
set_tests_properties(wine_Lifecycle PROPERTIES RESOURCE_LOCK wine-prefix TIMEOUT 600)

# One Wine prefix: tests that start Wine run one at a time, and the DPI run changes the prefix.
set(_wine_lock RESOURCE_LOCK wine-prefix)
set(_wine_suites Host CommandTable InsertTable Windows Layout Settings Plugin Faults IniFile TypedInput AllocationFaults
  ${_runtime_suites})
foreach(suite ${_wine_suites})
  add_test(NAME wine_${suite} COMMAND wine_tests --gtest_filter=${suite}*.*)
  set_tests_properties(wine_${suite} PROPERTIES ${_wine_lock} TIMEOUT 600)
endforeach()
# Every suite not named above, whatever it is called, so that a new one runs too. MountFaults
# needs mounts of its own and runs in tests/mount_faults_test.sh.
set(_named_suites ${_wine_suites} Soak MountFaults)
list(TRANSFORM _named_suites APPEND "*.*")
list(JOIN _named_suites ":" _named_filter)
add_test(NAME wine_Other COMMAND wine_tests --gtest_filter=-${_named_filter})
set_tests_properties(wine_Other PROPERTIES ${_wine_lock} TIMEOUT 600)
if(NOT QUORVEL_EMULATED)
  add_test(NAME wine_Layout_144dpi COMMAND ${PROJECT_SOURCE_DIR}/tools/wine/run-dpi.sh 144
    ${CMAKE_BINARY_DIR}/wine_tests.exe --gtest_filter=Layout*.*)
  set_tests_properties(wine_Layout_144dpi PROPERTIES ${_wine_lock} TIMEOUT 600 ENVIRONMENT QUORVEL_EXPECT_DPI=144)
endif()
set_tests_properties(wine_Layout PROPERTIES ENVIRONMENT QUORVEL_EXPECT_DPI=96)
set_tests_properties(portable table_count PROPERTIES ${_wine_lock})

# The product as the editor sees it: PE type, imports and exports.
add_test(NAME dll_pe_check COMMAND ${PROJECT_SOURCE_DIR}/tools/release/check-dll.sh
  $<TARGET_FILE:Quorvel> ${QUORVEL_ARCH} ${PROJECT_VERSION})
# The same check refuses the fault build, so its "no hook" line can fail.
add_test(NAME dll_pe_check_refuses_hook COMMAND ${PROJECT_SOURCE_DIR}/tools/release/check-dll.sh
  $<TARGET_FILE:QuorvelFaults> ${QUORVEL_ARCH} ${PROJECT_VERSION})
set_tests_properties(dll_pe_check_refuses_hook PROPERTIES
  PASS_REGULAR_EXPRESSION "FAIL: carries the allocation fault hook")

# The plugin inside Notepad++ itself (tools/real-editor.sh): the driver, and its agent,
# which a message hook loads into the editor.
add_library(real_editor_agent SHARED real_editor/agent.cpp)
target_include_directories(real_editor_agent PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(real_editor_agent PRIVATE quorvel_win32 quorvel_warnings)
set_target_properties(real_editor_agent PROPERTIES PREFIX "")
add_executable(real_editor_tests real_editor/real_editor_test.cpp real_editor/driver.cpp)
target_include_directories(real_editor_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(real_editor_tests PRIVATE wine_support quorvel_warnings GTest::gtest)
add_dependencies(real_editor_tests real_editor_agent Quorvel)
