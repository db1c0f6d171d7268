# Which platform files the build picks on Linux, on another POSIX system and on Windows. Run with
# cmake -P.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/sail_sources.cmake)

set(files core.cpp wait_linux.cpp calls_posix.cpp calls_windows.cpp)

function(expect system win32 wanted)
  set(CMAKE_SYSTEM_NAME ${system})
  set(WIN32 ${win32})
  sail_pick_platform_files(got ${files})
  list(SORT got)
  if(NOT got STREQUAL wanted)
    message(FATAL_ERROR "${system}: picked '${got}', wanted '${wanted}'")
  endif()
endfunction()

expect(Linux FALSE "calls_posix.cpp;core.cpp;wait_linux.cpp")
expect(FreeBSD FALSE "calls_posix.cpp;core.cpp")
expect(Windows TRUE "calls_windows.cpp;core.cpp")
