# Read by cpack (CPACK_PROJECT_CONFIG_FILE, written by cmake/packaging.cmake): the Debian
# package's Depends, computed by dpkg-shlibdeps from the programs it installs and from the
# libraries the programs load at their first use (src/platform/library_calls.h), which no
# program links: lumoset_loaded_libraries links them and takes every call the platform makes, so
# dpkg-shlibdeps finds each library's package with the version those calls need. One run over
# all of them gives one list, each package once, at the least version all of them need.
#
# Set before it is read: LUMOSET_PACKAGED_PROGRAMS (the programs' files, as built) and
# LUMOSET_SHLIBDEPS_DIR (a directory of the build's for dpkg-shlibdeps to work in).
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps REQUIRED)
# dpkg-shlibdeps reads debian/control where it runs; an empty one does.
file(MAKE_DIRECTORY ${LUMOSET_SHLIBDEPS_DIR}/debian)
file(TOUCH ${LUMOSET_SHLIBDEPS_DIR}/debian/control)
set(arguments "")
foreach(program IN LISTS LUMOSET_PACKAGED_PROGRAMS)
  list(APPEND arguments -e ${program})
endforeach()
execute_process(
  COMMAND ${DPKG_SHLIBDEPS} -O ${arguments}
  WORKING_DIRECTORY ${LUMOSET_SHLIBDEPS_DIR}
  OUTPUT_VARIABLE computed
  ERROR_VARIABLE warnings
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT computed MATCHES "shlibs:Depends=([^\n]+)")
  message(FATAL_ERROR "dpkg-shlibdeps ${arguments} failed (${status}): ${warnings}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
# Computed here: CPack's own run would see the programs alone.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
message(STATUS "Depends: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
