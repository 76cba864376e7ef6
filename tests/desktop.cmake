# Tests of how the program meets the desktop: its command line, the data home, one window per
# working directory, and the default browser where the desktop names none.
add_executable(lumoset_desktop_tests
  test_cli_options.cpp
  test_data_home.cpp
  test_single_instance.cpp
  test_browser_fallback.cpp
)
target_include_directories(lumoset_desktop_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(lumoset_desktop_tests PRIVATE lumoset_core GTest::gtest_main)
target_compile_definitions(lumoset_desktop_tests PRIVATE LUMOSET_TEST_VERSION="${PROJECT_VERSION}"
  LUMOSET_FAKE_BROWSER="$<TARGET_FILE:lumoset_fake_browser>")
add_dependencies(lumoset_desktop_tests lumoset_fake_browser)
gtest_discover_tests(lumoset_desktop_tests DISCOVERY_TIMEOUT 60)
