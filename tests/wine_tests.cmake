# Tests that run under Wine: the plugin's Win32 side against the stand-in editor's
# real Scintilla views, and the built DLL loaded as the editor loads it.
add_executable(wine_tests
  wine_support.cpp
  host_test.cpp
  insert_table_test.cpp
  windows_test.cpp
  settings_test.cpp
  plugin_test.cpp
  ${PROJECT_SOURCE_DIR}/standin/app.rc)
target_include_directories(wine_tests PRIVATE ${PROJECT_SOURCE_DIR}/standin)
target_link_libraries(wine_tests PRIVATE quorvel_core standin_core quorvel_warnings GTest::gtest_main)
add_dependencies(wine_tests Quorvel)

# One Wine prefix: tests that start Wine run one at a time, and the DPI run changes the prefix.
set(_wine_lock RESOURCE_LOCK wine-prefix)
foreach(suite Host InsertTable Windows Layout Settings Plugin)
  add_test(NAME wine_${suite} COMMAND wine_tests --gtest_filter=${suite}*.*)
  set_tests_properties(wine_${suite} PROPERTIES ${_wine_lock} TIMEOUT 600)
endforeach()
add_test(NAME wine_Layout_144dpi COMMAND ${PROJECT_SOURCE_DIR}/tools/wine-run-dpi 144
  ${CMAKE_BINARY_DIR}/wine_tests.exe --gtest_filter=Layout*.*)
set_tests_properties(wine_Layout_144dpi PROPERTIES ${_wine_lock} TIMEOUT 600 ENVIRONMENT QUORVEL_EXPECT_DPI=144)
set_tests_properties(wine_Layout PROPERTIES ENVIRONMENT QUORVEL_EXPECT_DPI=96)
set_tests_properties(portable table_count PROPERTIES ${_wine_lock})

# The product as the editor sees it: PE type, imports and exports.
add_test(NAME dll_pe_check COMMAND ${PROJECT_SOURCE_DIR}/tools/check-dll
  $<TARGET_FILE:Quorvel> ${QUORVEL_ARCH})
