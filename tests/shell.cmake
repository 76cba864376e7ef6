# Tests of the window shell's portable parts: the call mechanism, the logger, serving the
# embedded page, the window host behind a fake window, the dialog filters on Windows, the
# page's generated API modules, the shell's page-side scripts, and requests taken on GTK's
# interface thread.
if(TARGET lumoset_shell_core)
  file(GLOB_RECURSE shell_fixture_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/shell_page/*)
  lumoset_embed_tree(${CMAKE_CURRENT_BINARY_DIR}/shell_fixture_page.cpp fixturePageFiles
    ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/shell_page ${shell_fixture_files})

  add_executable(test_shell
    shell/test_shell_bridge.cpp
    shell/test_shell_file_filter.cpp
    shell/test_shell_log.cpp
    shell/test_shell_assets.cpp
    shell/test_shell_host.cpp
    app/test_shell_page_api.cpp
    ${CMAKE_CURRENT_BINARY_DIR}/shell_fixture_page.cpp)
  target_link_libraries(test_shell PRIVATE lumoset_runtime_files lumoset_page_api_modules GTest::gtest GTest::gmock
                                           GTest::gtest_main)
  target_include_directories(test_shell PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(test_shell PRIVATE ${lumoset_test_compile_options})
  gtest_discover_tests(test_shell)

  find_program(NODE_EXECUTABLE node)
  if(NODE_EXECUTABLE)
    add_test(NAME shell_runtime_scripts
             COMMAND ${NODE_EXECUTABLE} --test ${CMAKE_CURRENT_SOURCE_DIR}/shell/shell_runtime.test.mjs)
    set_tests_properties(shell_runtime_scripts PROPERTIES
      ENVIRONMENT "LUMOSET_RUNTIME_DIR=${PROJECT_SOURCE_DIR}/src/shell/runtime")
  endif()
endif()

# Requests of other threads taken on GTK's interface thread: GLib's main loop only, no display.
if(LUMOSET_SHELL AND NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(SHELL_GLIB REQUIRED IMPORTED_TARGET glib-2.0)
  lumoset_test(gtk_interface_thread shell/test_gtk_interface_thread.cpp
    ${PROJECT_SOURCE_DIR}/src/shell/gtk/interface_thread.cpp)
  target_link_libraries(test_gtk_interface_thread PRIVATE PkgConfig::SHELL_GLIB)
endif()
