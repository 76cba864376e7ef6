# Installs the npm packages of one directory with `npm ci` when they are missing or were
# installed from another package-lock.json. A copy of the lock file in node_modules/.lumoset-lock
# records what was installed. Used by scripts/setup.sh, scripts/e2e.sh and the page's build:
#
#   cmake -DDIR=<directory> [-DNPM=<npm>] -P scripts/npm_ci.cmake
#
# or, from another CMake script, include() it and call lumoset_npm_ci(<directory> <npm>).
function(lumoset_npm_ci dir npm)
  if(NOT EXISTS ${dir}/package-lock.json)
    return()
  endif()
  set(stamp ${dir}/node_modules/.lumoset-lock)
  if(EXISTS ${stamp})
    file(SHA256 ${dir}/package-lock.json lock_hash)
    file(SHA256 ${stamp} stamp_hash)
    if(lock_hash STREQUAL stamp_hash)
      return()
    endif()
  endif()
  execute_process(COMMAND ${npm} ci --no-audit --no-fund WORKING_DIRECTORY ${dir} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "npm ci failed in ${dir}")
  endif()
  file(COPY_FILE ${dir}/package-lock.json ${stamp})
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DIR)
    message(FATAL_ERROR "usage: cmake -DDIR=<directory> [-DNPM=<npm>] -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  if(NOT NPM)
    set(NPM npm)
  endif()
  lumoset_npm_ci(${DIR} ${NPM})
endif()
