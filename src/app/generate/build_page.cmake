# Builds the page into DIST from the API modules in GENERATED: installs the page's npm packages
# first when they are missing or were installed from another package-lock.json, then runs
# `npm run build`, which finds both directories in the environment.
#
#   cmake -DFRONTEND=<frontend/> -DNPM=<npm> -DGENERATED=<dir> -DDIST=<dir> -P build_page.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../../scripts/npm_ci.cmake)
lumoset_npm_ci(${FRONTEND} ${NPM})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LUMOSET_GENERATED_DIR=${GENERATED} LUMOSET_PAGE_DIST=${DIST}
          ${NPM} run build
  WORKING_DIRECTORY ${FRONTEND} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "npm run build failed in ${FRONTEND}")
endif()
