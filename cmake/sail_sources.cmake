# sail_pick_platform_files(var file...): those of `file` that build on this platform, by the
# interface their names say they use: *_posix.cpp on every system but Windows, *_linux.cpp on
# Linux only (eventfd, O_TMPFILE, BlueZ, logind, netlink, sysfs), *_windows.cpp on Windows, and
# every other file everywhere.
function(sail_pick_platform_files var)
  set(keep)
  foreach(f IN LISTS ARGN)
    if(f MATCHES "_windows\\.cpp$")
      if(WIN32)
        list(APPEND keep ${f})
      endif()
    elseif(f MATCHES "_posix\\.cpp$")
      if(NOT WIN32)
        list(APPEND keep ${f})
      endif()
    elseif(f MATCHES "_linux\\.cpp$")
      if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
        list(APPEND keep ${f})
      endif()
    else()
      list(APPEND keep ${f})
    endif()
  endforeach()
  set(${var} ${keep} PARENT_SCOPE)
endfunction()

# sail_platform_sources(var dir): the *.cpp of `dir` that build on this platform (see above).
function(sail_platform_sources var dir)
  file(GLOB all CONFIGURE_DEPENDS "${dir}/*.cpp")
  sail_pick_platform_files(keep ${all})
  set(${var} ${keep} PARENT_SCOPE)
endfunction()

# sail_library(name LIBS lib...): a library of the current folder's sources (see above), linked
# publicly with `LIBS`.
function(sail_library name)
  cmake_parse_arguments(arg "" "" "LIBS" ${ARGN})
  sail_platform_sources(sources ${CMAKE_CURRENT_SOURCE_DIR})
  if(sources)
    add_library(${name} ${sources})
    target_link_libraries(${name} PUBLIC ${arg_LIBS} PRIVATE sail_warnings)
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${arg_LIBS})
  endif()
  target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
endfunction()
