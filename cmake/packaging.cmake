# The Debian package: `cpack --preset package` (scripts/package.sh) after a build of the
# preset `package`. Beside the program, the desktop entry and the icons (src/app), it
# installs the AppStream metainfo, the manual page, and the copyright file and changelog in
# /usr/share/doc/lumoset. The version is the project's; the dependencies are computed by
# dpkg-shlibdeps from the programs and from the libraries they load at their first use
# (cmake/debian_dependencies.cmake).
include(GNUInstallDirs)

# The AppStream id (a reverse-DNS name; the desktop entry keeps the name lumoset.desktop).
set(LUMOSET_APPSTREAM_ID "io.github.lumoset.Lumoset")
set(LUMOSET_MAINTAINER "Lumoset developers <developers@lumoset.invalid>")

# The release's date, from SOURCE_DATE_EPOCH when it is set (scripts/package.sh sets it to
# the last commit's time), so that the same sources give the same package.
string(TIMESTAMP LUMOSET_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP LUMOSET_RELEASE_TIME "%a, %d %b %Y %H:%M:%S +0000" UTC)

set(packaging ${CMAKE_CURRENT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${packaging})

configure_file(${PROJECT_SOURCE_DIR}/resources/lumoset.metainfo.xml.in
               ${packaging}/${LUMOSET_APPSTREAM_ID}.metainfo.xml @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/resources/lumoset.1.in ${packaging}/lumoset.1 @ONLY)
file(WRITE ${packaging}/changelog
  "lumoset (${PROJECT_VERSION}) unstable; urgency=medium\n"
  "\n"
  "  * Lumoset ${PROJECT_VERSION}.\n"
  "\n"
  " -- ${LUMOSET_MAINTAINER}  ${LUMOSET_RELEASE_TIME}\n")

# Compressed as Debian wants: gzip -9, without the file's name and time.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
foreach(name lumoset.1 changelog)
  add_custom_command(
    OUTPUT ${packaging}/${name}.gz
    COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${packaging}/${name} > ${packaging}/${name}.gz
    DEPENDS ${packaging}/${name}
    COMMENT "Compressing ${name}"
    VERBATIM)
endforeach()
add_custom_target(lumoset_package_docs ALL DEPENDS ${packaging}/lumoset.1.gz ${packaging}/changelog.gz)

install(FILES ${packaging}/${LUMOSET_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${packaging}/lumoset.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/resources/debian/copyright ${packaging}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lumoset)

# Stripped as Debian strips (CPACK_STRIP_FILES strips the symbols; the compiler's
# identification and notes go too).
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/lumoset\" COMMAND_ERROR_IS_FATAL ANY)
  endif()")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumoset)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Lumoset developers")
set(CPACK_PACKAGE_CONTACT ${LUMOSET_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "run independent browser profiles side by side, in workspaces")
set(CPACK_PACKAGE_DESCRIPTION
  "Lumoset runs several independent copies of a web browser side by side. Each\n"
  "copy, an instance, has a profile directory of its own, so that the logins,\n"
  "cookies and settings of different instances never mix. Instances are grouped\n"
  "into workspaces, each with its own browser program: Chrome and other\n"
  "Chromium-based browsers, Firefox or Edge. Everything is done in one window,\n"
  "a web page shown in WebKitGTK.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # lumoset_<version>_<architecture>.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${LUMOSET_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps, when cpack runs, over the programs and lumoset_loaded_libraries
# (cmake/debian_dependencies.cmake, which sets the Depends and turns CPack's own run off).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
file(GENERATE OUTPUT ${packaging}/cpack_project_config.cmake CONTENT
  "set(LUMOSET_PACKAGED_PROGRAMS \"$<TARGET_FILE:lumoset>;$<TARGET_FILE:lumoset_window>;$<TARGET_FILE:lumoset_loaded_libraries>\")
set(LUMOSET_SHLIBDEPS_DIR \"${packaging}/shlibdeps\")
include(\"${PROJECT_SOURCE_DIR}/cmake/debian_dependencies.cmake\")
")
set(CPACK_PROJECT_CONFIG_FILE ${packaging}/cpack_project_config.cmake)
# "设为默认浏览器" asks the desktop's own tools.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
