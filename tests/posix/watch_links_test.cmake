# morvan-watch holds nothing of the door's machine: none of the line, the
# door's waits, its commands, its end or its seat server. Run by ctest with
# NM and BINARY set; each name below is one a link through the door's
# machine would pull in.
execute_process(COMMAND ${NM} -C ${BINARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "nm could not read ${BINARY}")
endif()
set(door_machine ComOpen ComSend ComRead RunBatch RunShell ProgramEnd MachinePoll
    SeatPump LinePump KeyRead TickCount ConsoleActive)
foreach(name ${door_machine})
  if(symbols MATCHES "[ :]${name}\\(")
    message(FATAL_ERROR "morvan-watch links ${name} of the door's machine")
  endif()
endforeach()
