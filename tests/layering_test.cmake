# The floor check on small trees: an arrow up or out of the floors fails and is named, arrows
# down or within a folder pass. Run with cmake -DWORK=<scratch folder> -P.
set(check ${CMAKE_CURRENT_LIST_DIR}/../cmake/sail_layers.cmake)

# expect(name wanted_output file include...): a tree of `file` including each `include`, checked;
# `wanted_output` empty means the check passes, otherwise it fails saying that text.
function(expect name wanted file)
  set(root ${WORK}/${name})
  file(REMOVE_RECURSE ${root})
  set(text "")
  foreach(included IN LISTS ARGN)
    string(APPEND text "#include \"${included}\"\n")
  endforeach()
  file(WRITE ${root}/${file} "${text}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -P ${check} RESULT_VARIABLE rc
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(wanted STREQUAL "")
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${name}: failed, wanted a pass:\n${out}")
    endif()
  else()
    string(FIND "${out}" "${wanted}" at)
    if(rc EQUAL 0 OR at EQUAL -1)
      message(FATAL_ERROR "${name}: wanted a failure saying '${wanted}', got ${rc}:\n${out}")
    endif()
  endif()
  file(REMOVE_RECURSE ${root})
endfunction()

expect(down "" session/receive.cpp files/files.h net/connection.h base/error.h session/texts.h)
expect(front_end "" app/win32/view.cpp app/qt/look.h pairing/host.h files/save.h)
expect(up "files/files.h: files -> session" files/files.h base/error.h session/texts.h)
expect(up_from_base "base/error.cpp: base -> net" base/error.cpp net/connection.h)
expect(sideways_to_the_top "net/tcp.cpp: net -> app" net/tcp.cpp app/view.h)
expect(out_of_the_floors "pairing/host.cpp: pairing -> tests" pairing/host.cpp tests/support.h)
