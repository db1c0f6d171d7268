# The floors of the code, lowest first. A source file under a floor's folder may include
# ("folder/…") only its own folder and the floors below it, so no arrow points up and no circle
# can form between folders. A folder that is not listed here (tests/, bench/, fuzz/) is not
# checked; a floor's file that includes one of them is reported.
#
# Run with cmake -DROOT=<source tree> -P cmake/sail_layers.cmake; it fails naming every file
# and arrow that breaks the order.
set(sail_floors base net bluetooth files session pairing app)

if(NOT DEFINED ROOT)
  message(FATAL_ERROR "ROOT (the source tree to check) is not set")
endif()

set(broken)
foreach(floor IN LISTS sail_floors)
  list(FIND sail_floors ${floor} own)
  file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/${floor}/*.h" "${ROOT}/${floor}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${ROOT}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"/]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" target "${line}")
      string(REGEX REPLACE "/.*$" "" to "${target}")
      list(FIND sail_floors ${to} theirs)
      if(theirs GREATER own)
        list(APPEND broken "${source}: ${floor} -> ${to} (\"${target}\" is on a higher floor)")
      elseif(theirs EQUAL -1)
        list(APPEND broken "${source}: ${floor} -> ${to} (\"${target}\" is on no floor)")
      endif()
    endforeach()
  endforeach()
endforeach()

if(broken)
  list(JOIN broken "\n  " lines)
  message(FATAL_ERROR "Includes against the floors ${sail_floors}:\n  ${lines}")
endif()
