# Fails when a core source includes anything but the C++ standard library, nlohmann's JSON
# and the core's own headers: the core makes no system call of its own, and what it needs of
# the system goes through src/platform/; nor does it include anything of the window shell
# (src/shell/) or of the program's entry points (src/app/), which stand on it.
#
# The core's folders stand on each other in ranks: a source includes headers of its own
# folder, of the folders of a lower rank, and of platform/; never of another folder of its own
# rank, so that the features reach each other only through instances/ and transfer/ below
# them, and only home/ and cli/ above them know every feature:
#
#   0 base/   1 browser/   2 store/   3 service/   4 instances/   5 transfer/
#   6 workspaces/ launchers/ links/ sharing/   7 home/   8 cli/
#
# A kind of server is known only to sharing/: its folder (sharing/webdav/) is included from
# sharing/ and from itself alone.
#
# The window shell (shell/) is checked too, by its own rule: it calls the system and the
# toolkits, so any header of theirs goes, but of the project it includes only its own folder,
# base/, the kernel (service/) and platform/: it knows no feature, nor home/, cli/ or app/,
# which put the features before it.
#
#   cmake -DFILES=<file;file;...> -DROOT=<src directory> -DSTAMP=<file> -P check_includes.cmake
#
# Every #include counts, conditional ones too. A quoted include must name a file of the
# project, next to the including file or below ROOT.
cmake_minimum_required(VERSION 3.25)

# The headers of the C++ standard library (C++20), the C ones in their <c...> form only.
set(standard
  algorithm any array atomic barrier bit bitset charconv chrono compare complex concepts
  condition_variable coroutine deque exception execution filesystem format forward_list
  fstream functional future initializer_list iomanip ios iosfwd iostream istream iterator
  latch limits list locale map memory memory_resource mutex new numbers numeric optional
  ostream queue random ranges ratio regex scoped_allocator semaphore set shared_mutex
  source_location span sstream stack stdexcept stop_token streambuf string string_view
  syncstream system_error thread tuple type_traits typeindex typeinfo unordered_map
  unordered_set utility valarray variant vector version
  cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal cstdarg
  cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype)

set(folders base browser store service instances transfer workspaces launchers links sharing home cli)
set(rank_base 0)
set(rank_browser 1)
set(rank_store 2)
set(rank_service 3)
set(rank_instances 4)
set(rank_transfer 5)
set(rank_workspaces 6)
set(rank_launchers 6)
set(rank_links 6)
set(rank_sharing 6)
set(rank_home 7)
set(rank_cli 8)
# The kinds of server sharing/ puts behind its seam, each a folder of its own.
set(server_kinds webdav)

# What the shell may include of the project.
set(shell_stands_on shell base service platform)

set(problems "")
foreach(file IN LISTS FILES)
  get_filename_component(dir "${file}" DIRECTORY)
  file(RELATIVE_PATH relative "${ROOT}" "${file}")
  string(REGEX MATCH "^[^/]+" own_folder "${relative}")
  if(own_folder STREQUAL "shell")
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      if(line MATCHES "\"([^/\"]+)/[^\"]*\"" AND NOT CMAKE_MATCH_1 IN_LIST shell_stands_on)
        list(APPEND problems "${file}: ${line} (${CMAKE_MATCH_1}/ stands on the shell, which stands on the kernel)")
      endif()
    endforeach()
    continue()
  endif()
  set(own_kind "")
  if(relative MATCHES "^sharing/([^/]+)/")
    set(own_kind "${CMAKE_MATCH_1}")
  endif()
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
      set(header "${CMAKE_MATCH_1}")
      if(NOT header IN_LIST standard AND NOT header MATCHES "^nlohmann/[A-Za-z0-9_./]+$")
        list(APPEND problems "${file}: #include <${header}>")
      endif()
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(header "${CMAKE_MATCH_1}")
      if(header MATCHES "^(shell|app)/" OR header MATCHES "(^|/)\\.\\./")
        list(APPEND problems "${file}: #include \"${header}\" (the window shell and the program stand on the core)")
      elseif(NOT EXISTS "${dir}/${header}" AND NOT EXISTS "${ROOT}/${header}")
        list(APPEND problems "${file}: #include \"${header}\" (no such file in the project)")
      elseif(header MATCHES "^sharing/([^/]+)/" AND NOT own_folder STREQUAL "sharing")
        list(APPEND problems
          "${file}: #include \"${header}\" (a kind of server is known to sharing/ alone)")
      elseif(header MATCHES "^sharing/([^/]+)/" AND own_kind AND NOT own_kind STREQUAL CMAKE_MATCH_1)
        list(APPEND problems
          "${file}: #include \"${header}\" (one kind of server knows no other)")
      elseif(header MATCHES "^([^/]+)/" AND own_folder IN_LIST folders)
        set(their_folder "${CMAKE_MATCH_1}")
        if(their_folder IN_LIST folders AND NOT their_folder STREQUAL own_folder)
          if(rank_${their_folder} GREATER rank_${own_folder})
            list(APPEND problems
              "${file}: #include \"${header}\" (${their_folder}/ stands on ${own_folder}/)")
          elseif(rank_${their_folder} EQUAL rank_${own_folder})
            list(APPEND problems
              "${file}: #include \"${header}\" (${their_folder}/ is a feature beside ${own_folder}/: reach it through instances/hooks.h)")
          endif()
        endif()
      endif()
    else()
      list(APPEND problems "${file}: ${line} (not a plain header name)")
    endif()
  endforeach()
endforeach()

if(problems)
  list(JOIN problems "\n  " listed)
  message(FATAL_ERROR
    "The core includes what is neither the C++ standard library, nlohmann's JSON nor a header "
    "of the project below it:\n  ${listed}\n"
    "The core makes no system call of its own: put what it needs of the system behind "
    "src/platform/. Its folders stand on each other in the ranks that src/check_includes.cmake lists.")
endif()
file(TOUCH "${STAMP}")
