# The libraries of a cross-build for Windows, made for the target instead of found on the
# build machine: nlohmann's JSON from Debian's headers (only its own folder is put on the
# include path, never /usr/include with the build machine's C library), and GoogleTest built
# from Debian's sources.
set(LUMOSET_NLOHMANN_INCLUDE /usr/include CACHE PATH "Folder that holds nlohmann/json.hpp")
set(LUMOSET_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources (Debian's googletest package)")

if(NOT EXISTS ${LUMOSET_NLOHMANN_INCLUDE}/nlohmann/json.hpp)
  message(FATAL_ERROR "nlohmann/json.hpp not found in ${LUMOSET_NLOHMANN_INCLUDE} (package nlohmann-json3-dev)")
endif()
set(nlohmann_staging ${CMAKE_BINARY_DIR}/third_party/nlohmann_json/include)
file(MAKE_DIRECTORY ${nlohmann_staging})
file(CREATE_LINK ${LUMOSET_NLOHMANN_INCLUDE}/nlohmann ${nlohmann_staging}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${nlohmann_staging})

if(LUMOSET_TESTS)
  if(NOT EXISTS ${LUMOSET_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest's sources not found in ${LUMOSET_GOOGLETEST_SOURCE} (package googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${LUMOSET_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/third_party/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
