# Fails when a core source includes anything but the C++ standard library, nlohmann's JSON
# and the core's own headers: the core makes no system call of its own, and what it needs of
# the system goes through src/platform/; nor does it include anything of the window shell
# (src/shell/), which stands on it. The core's folders are layers in the order below: a
# source includes headers of its own folder, of the folders before it, and of platform/.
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

set(layers base browser store service cli)

set(problems "")
foreach(file IN LISTS FILES)
  get_filename_component(dir "${file}" DIRECTORY)
  file(RELATIVE_PATH relative "${ROOT}" "${file}")
  string(REGEX MATCH "^[^/]+" own_folder "${relative}")
  list(FIND layers "${own_folder}" own_layer)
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
        list(APPEND problems "${file}: #include \"${header}\" (the window shell is above the core)")
      elseif(NOT EXISTS "${dir}/${header}" AND NOT EXISTS "${ROOT}/${header}")
        list(APPEND problems "${file}: #include \"${header}\" (no such file in the project)")
      elseif(header MATCHES "^([^/]+)/")
        list(FIND layers "${CMAKE_MATCH_1}" their_layer)
        if(own_layer GREATER_EQUAL 0 AND their_layer GREATER own_layer)
          list(APPEND problems
            "${file}: #include \"${header}\" (${CMAKE_MATCH_1}/ stands on ${own_folder}/)")
        endif()
      endif()
    else()
      list(APPEND problems "${file}: ${line} (not a plain header name)")
    endif()
  endforeach()
endforeach()

list(JOIN layers ", " layer_order)
if(problems)
  list(JOIN problems "\n  " listed)
  message(FATAL_ERROR
    "The core includes what is neither the C++ standard library, nlohmann's JSON nor a header "
    "of the project below it:\n  ${listed}\n"
    "The core makes no system call of its own: put what it needs of the system behind "
    "src/platform/. Its folders stand on each other in the order ${layer_order}.")
endif()
file(TOUCH "${STAMP}")
