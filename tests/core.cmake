# Tests of the backend core: UTF-8 and JSON, the result envelope and the services' shell
# calls, paths, and the configuration and data store (files, bad input, concurrency).
foreach(suite json services paths store store_concurrency)
  add_executable(test_${suite} test_${suite}.cpp)
  target_link_libraries(test_${suite} PRIVATE lumoset_core GTest::gtest_main)
  gtest_discover_tests(test_${suite} DISCOVERY_TIMEOUT 60)
endforeach()
