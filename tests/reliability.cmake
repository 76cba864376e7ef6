# Reliability: many operations at once from threads, writers killed at random moments, and
# writes that fail because the disk is full or the file is read-only.
foreach(suite load faults)
  add_executable(test_${suite} test_${suite}.cpp)
  target_include_directories(test_${suite} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(test_${suite} PRIVATE lumoset_core GTest::gtest_main)
  target_compile_definitions(test_${suite} PRIVATE
    LUMOSET_FAKE_BROWSER="$<TARGET_FILE:lumoset_fake_browser>")
  add_dependencies(test_${suite} lumoset_fake_browser)
  gtest_discover_tests(test_${suite} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 900)
endforeach()
