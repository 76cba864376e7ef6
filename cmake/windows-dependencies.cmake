# The libraries of a cross-build for Windows, made for the target instead of found on the
# build machine: nlohmann's JSON from Debian's headers (only its own folder is put on the
# include path, never /usr/include with the build machine's C library), zstd and libarchive
# built from Debian's source packages (scripts/windows-libraries.sh), and GoogleTest built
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

# Static zstd and libarchive for the target, in the folder scripts/windows-libraries.sh prints
# (the test command passes it). Without one, the script is run here: it builds them once into
# the user's cache, and answers at once from then on.
set(LUMOSET_WINDOWS_LIBRARIES "" CACHE PATH "Static zstd and libarchive for Windows (scripts/windows-libraries.sh)")
if(NOT LUMOSET_WINDOWS_LIBRARIES)
  message(STATUS "Building zstd and libarchive for Windows once: scripts/windows-libraries.sh")
  execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/windows-libraries.sh
    OUTPUT_VARIABLE windows_libraries OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE windows_libraries_status)
  if(NOT windows_libraries_status EQUAL 0)
    message(FATAL_ERROR "scripts/windows-libraries.sh failed; its output says why")
  endif()
  set(LUMOSET_WINDOWS_LIBRARIES ${windows_libraries} CACHE PATH "" FORCE)
endif()
foreach(file include/zstd.h include/archive.h lib/libzstd.a lib/libarchive_static.a)
  if(NOT EXISTS ${LUMOSET_WINDOWS_LIBRARIES}/${file})
    message(FATAL_ERROR "${LUMOSET_WINDOWS_LIBRARIES}/${file} not found (LUMOSET_WINDOWS_LIBRARIES: the folder "
                        "scripts/windows-libraries.sh prints)")
  endif()
endforeach()
add_library(lumoset_windows_zstd STATIC IMPORTED GLOBAL)
set_target_properties(lumoset_windows_zstd PROPERTIES IMPORTED_LOCATION ${LUMOSET_WINDOWS_LIBRARIES}/lib/libzstd.a)
# libarchive's own static name on Windows; LIBARCHIVE_STATIC keeps its header from declaring DLL
# imports; CryptoAPI (advapi32) gives it its random numbers and digests.
add_library(LibArchive::LibArchive STATIC IMPORTED GLOBAL)
set_target_properties(LibArchive::LibArchive PROPERTIES
  IMPORTED_LOCATION ${LUMOSET_WINDOWS_LIBRARIES}/lib/libarchive_static.a
  INTERFACE_INCLUDE_DIRECTORIES ${LUMOSET_WINDOWS_LIBRARIES}/include
  INTERFACE_COMPILE_DEFINITIONS LIBARCHIVE_STATIC
  INTERFACE_LINK_LIBRARIES "lumoset_windows_zstd;advapi32")

if(LUMOSET_TESTS)
  if(NOT EXISTS ${LUMOSET_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest's sources not found in ${LUMOSET_GOOGLETEST_SOURCE} (package googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${LUMOSET_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/third_party/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
