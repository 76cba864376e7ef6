# Builds frontend/dist: installs the page's npm packages first when they are missing or were
# installed from another package-lock.json, then runs `npm run build`.
include(${CMAKE_CURRENT_LIST_DIR}/../../scripts/npm_ci.cmake)
lumoset_npm_ci(${FRONTEND} ${NPM})
execute_process(COMMAND ${NPM} run build WORKING_DIRECTORY ${FRONTEND} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "npm run build failed in ${FRONTEND}")
endif()
