# Tests of the operations: the command line, the default browser, process launch and every
# HomeEvent operation, each in a temporary working directory with a temporary XDG
# environment and a fake browser that records how it was started.
add_executable(lumoset_fake_browser fake_browser.cpp)

add_executable(lumoset_operation_tests
  test_browser_lookup.cpp
  test_command_line.cpp
  test_launch.cpp
  test_operations_browser.cpp
  test_operations_instance.cpp
  test_operations_workspace.cpp
)
target_include_directories(lumoset_operation_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(lumoset_operation_tests PRIVATE lumoset_core GTest::gtest_main)
target_compile_definitions(lumoset_operation_tests PRIVATE
  LUMOSET_FAKE_BROWSER="$<TARGET_FILE:lumoset_fake_browser>")
add_dependencies(lumoset_operation_tests lumoset_fake_browser)
gtest_discover_tests(lumoset_operation_tests DISCOVERY_TIMEOUT 60)
