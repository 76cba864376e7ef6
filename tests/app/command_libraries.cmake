# Fails when a command program needs, at its start, a shared library beyond the C library's
# own: the C library, libm, the dynamic loader and the kernel's vDSO. Everything else a command
# may need is loaded at its first use (src/platform/library_calls.h: libcurl, expat,
# libarchive, GLib, GIO, libsecret) or linked in (the C++ run time); GTK and WebKitGTK belong to
# the window program. What the dynamic loader resolves counts, so a library brought in by
# another is found too.
#
#   cmake -DPROGRAMS=<file;file;...> -P command_libraries.cmake
cmake_minimum_required(VERSION 3.25)

set(allowed "^linux-vdso\\.so\\.1$" "^libc\\.so\\.6$" "^libm\\.so\\.6$" "^ld-linux[-a-z0-9_]*\\.so\\.[0-9]+$")

if(NOT PROGRAMS)
  message(FATAL_ERROR "no program given (-DPROGRAMS=...)")
endif()
find_program(LDD ldd REQUIRED)
set(problems "")
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ${LDD} ${program} OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "ldd ${program} failed (${status}): ${errors}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(count 0)
  foreach(line IN LISTS lines)
    # "\tlibc.so.6 => /lib/x86_64-linux-gnu/libc.so.6 (0x...)" or "\t/lib64/ld-linux-x86-64.so.2 (0x...)"
    if(NOT line MATCHES "^[ \t]*([^ \t]+)")
      continue()
    endif()
    get_filename_component(name "${CMAKE_MATCH_1}" NAME)
    math(EXPR count "${count} + 1")
    set(ok FALSE)
    foreach(pattern IN LISTS allowed)
      if(name MATCHES "${pattern}")
        set(ok TRUE)
      endif()
    endforeach()
    if(NOT ok)
      list(APPEND problems "${program} links ${name}")
    endif()
  endforeach()
  if(count EQUAL 0)
    message(FATAL_ERROR "ldd ${program} listed no library: ${listing}")
  endif()
  message(STATUS "${program}: ${count} libraries")
endforeach()
if(problems)
  string(REPLACE ";" "\n  " text "${problems}")
  message(FATAL_ERROR "A command program needs, at its start, libraries no command needs there:\n  ${text}")
endif()
