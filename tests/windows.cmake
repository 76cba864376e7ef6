# The tests of the Windows platform's own parts and of the WebView2 window, run under Wine
# (included from CMakeLists.txt in Windows builds only).

# The WebView2 runtime's loader against a stand-in for the runtime's DLL, found beside
# the test program.
add_library(lumoset_fake_webview2_runtime SHARED support/fake_webview2_runtime.cpp)
set_target_properties(lumoset_fake_webview2_runtime PROPERTIES PREFIX "" OUTPUT_NAME fake_webview2_runtime)
target_include_directories(lumoset_fake_webview2_runtime SYSTEM PRIVATE ${PROJECT_SOURCE_DIR}/third_party/webview2/include)
target_link_libraries(lumoset_fake_webview2_runtime PRIVATE ole32)
target_link_options(lumoset_fake_webview2_runtime PRIVATE -static)
lumoset_test(webview2_loader shell/test_webview2_loader.cpp)
target_link_libraries(test_webview2_loader PRIVATE lumoset_webview2_loader)
target_compile_definitions(test_webview2_loader PRIVATE
  LUMOSET_FAKE_WEBVIEW2_RUNTIME="$<TARGET_FILE_NAME:lumoset_fake_webview2_runtime>")
add_dependencies(test_webview2_loader lumoset_fake_webview2_runtime)

# The WebView2 window: its web view against fakes of the runtime's interfaces
# (support/fake_webview2.h) on the fixture page, the dispatch to its thread, its size, the
# file dialogs against a dialog of the test's, the link picker's window; its start against the
# stand-in runtime DLL, and the built lumoset.exe run without a runtime; one window per working
# directory, and links handed to it.
if(TARGET lumoset)
  lumoset_test(webview2_window shell/test_webview2_window.cpp shell/test_webview2_start.cpp platform/win32/test_single_instance_win32.cpp
    ${PROJECT_SOURCE_DIR}/src/shell/webview2/web_window.cpp ${PROJECT_SOURCE_DIR}/src/shell/webview2/picker.cpp
    ${CMAKE_CURRENT_BINARY_DIR}/shell_fixture_page.cpp)
  target_link_libraries(test_webview2_window PRIVATE lumoset_webview2_window lumoset_runtime_files)
  # The window's sources as lumoset.exe compiles them.
  set_source_files_properties(${PROJECT_SOURCE_DIR}/src/shell/webview2/web_window.cpp
    ${PROJECT_SOURCE_DIR}/src/shell/webview2/picker.cpp PROPERTIES COMPILE_DEFINITIONS "UNICODE;_UNICODE;NOMINMAX")
  target_compile_definitions(test_webview2_window PRIVATE
    LUMOSET_FAKE_WEBVIEW2_RUNTIME="$<TARGET_FILE_NAME:lumoset_fake_webview2_runtime>"
    LUMOSET_PROGRAM_FROM_TESTS="$<PATH:RELATIVE_PATH,$<TARGET_FILE:lumoset>,${CMAKE_CURRENT_BINARY_DIR}>")
  add_dependencies(test_webview2_window lumoset_fake_webview2_runtime lumoset)
endif()

# Other processes (against a program of the test's own with or without windows, that
# may ignore being asked to close and may start a child) and removing trees for good.
add_executable(lumoset_window_program support/window_program.cpp)
target_link_libraries(lumoset_window_program PRIVATE shell32 user32)
lumoset_test(win32_processes platform/win32/test_win32_processes.cpp)
target_compile_definitions(test_win32_processes PRIVATE
  LUMOSET_WINDOW_PROGRAM="$<TARGET_FILE_NAME:lumoset_window_program>")
add_dependencies(test_win32_processes lumoset_window_program)
lumoset_test(win32_removal platform/win32/test_win32_removal.cpp)

# The running status from the lock files the browsers hold open, and stopping by
# closing the browser's windows or by force, against a fake browser that holds its profile as
# the Windows builds of Chromium and Firefox do.
lumoset_test(win32_browser_state platform/win32/test_win32_browser_state.cpp instances/test_win32_lifecycle.cpp)
target_compile_definitions(test_win32_browser_state PRIVATE
  LUMOSET_FAKE_LOCKING_BROWSER="$<TARGET_FILE_NAME:lumoset_fake_locking_browser>")
add_dependencies(test_win32_browser_state lumoset_fake_locking_browser)

# The host's name and addresses, whether a port listens, a helper program run to its
# end (against a program of the test's own that echoes, floods, hangs and starts a child), and
# the directory change watch.
add_executable(lumoset_output_program support/output_program.cpp)
target_link_libraries(lumoset_output_program PRIVATE shell32)  # CommandLineToArgvW
lumoset_test(win32_system platform/win32/test_win32_system.cpp)
target_link_libraries(test_win32_system PRIVATE ws2_32)
target_compile_definitions(test_win32_system PRIVATE
  LUMOSET_OUTPUT_PROGRAM="$<TARGET_FILE_NAME:lumoset_output_program>")
add_dependencies(test_win32_system lumoset_output_program)

# Files held open as the browsers hold their locks (against a program of the test's
# own that holds a file as Chromium or Firefox does), one file under several names, sizes and
# links; the Recycle Bin (under Wine, the freedesktop.org trash of a temporary home); the data
# home and the user's known folders.
add_executable(lumoset_file_holder support/file_holder.cpp)
target_link_libraries(lumoset_file_holder PRIVATE shell32)  # CommandLineToArgvW
lumoset_test(win32_files platform/win32/test_file_info_win32.cpp platform/win32/test_trash_win32.cpp platform/win32/test_data_home_win32.cpp
  RESOURCE_LOCK start-menu)
target_link_libraries(test_win32_files PRIVATE shell32 ole32 uuid)
target_compile_definitions(test_win32_files PRIVATE
  LUMOSET_FILE_HOLDER="$<TARGET_FILE_NAME:lumoset_file_holder>")
add_dependencies(test_win32_files lumoset_file_holder)

# The instances' launchers as Start-menu shortcuts (written and read through the shell,
# the Start menu's Programs folder pointed into the sandbox, which the data home's tests also
# read), and the profiles of the Windows builds of the browsers below a sandboxed Local AppData
# and AppData.
lumoset_test(win32_launchers launchers/test_win32_launchers.cpp RESOURCE_LOCK start-menu)
target_link_libraries(test_win32_launchers PRIVATE shell32 ole32 uuid advapi32)
lumoset_test(win32_profile_import transfer/test_win32_profile_import.cpp)
target_link_libraries(test_win32_profile_import PRIVATE shell32 ole32 uuid)

# Passwords in the user's Credential Manager (under Wine, the prefix's): the behaviour both
# systems share (platform/test_secret_store.cpp) and the credential as the system lists it. One case at a
# time: Wine's CredEnumerateW faulted reading the credentials while another test program
# removed one of them.
lumoset_test(secret_store platform/test_secret_store.cpp platform/win32/test_secret_store_wincred.cpp RESOURCE_LOCK credentials)
target_link_libraries(test_secret_store PRIVATE advapi32)
