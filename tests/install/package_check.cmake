# cmake -P: installs the build, then builds projects that know only the
# installed package. Stops at the first step that fails, with its output.
function(step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command}\nfailed (${result}):\n${output}")
  endif()
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
step(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(project examples tests/install/headers tests/install/collide)
  string(MAKE_C_IDENTIFIER ${project} name)
  set(build ${WORK_DIR}/${name})
  step(${CMAKE_COMMAND} -S ${SOURCE_DIR}/${project} -B ${build} -G ${GENERATOR}
       -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix}
       "-DCMAKE_CXX_FLAGS=${COMPILE_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}")
  # The package in the prefix, not one the machine may hold elsewhere.
  file(STRINGS ${build}/CMakeCache.txt found REGEX "^morvan_DIR:")
  if(NOT found STREQUAL "morvan_DIR:PATH=${prefix}/lib/cmake/morvan")
    message(FATAL_ERROR "${project} found another package: ${found}")
  endif()
  step(${CMAKE_COMMAND} --build ${build})
endforeach()

# Where ncursesw's development files are missing, the package says so.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples -B ${WORK_DIR}/no_curses
                        -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix}
                        -DCMAKE_DISABLE_FIND_PACKAGE_Curses=TRUE
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(REGEX REPLACE "[ \n]+" " " output "${output}")
if(result EQUAL 0 OR NOT output MATCHES "needs the ncursesw development files")
  message(FATAL_ERROR "without ncursesw the package said:\n${output}")
endif()

# A door built so runs on the real machine: without its drop file it says
# so on standard error and ends with status 1. In a session of its own, so
# that it never takes the terminal this test may run on.
if(SETSID)
  execute_process(COMMAND ${SETSID} -w ${WORK_DIR}/examples/echo_door /NONEXISTENT/DOOR.SYS
                  INPUT_FILE /dev/null RESULT_VARIABLE status ERROR_VARIABLE said
                  OUTPUT_QUIET TIMEOUT 30)
  if(NOT status EQUAL 1 OR NOT said MATCHES "not found")
    message(FATAL_ERROR "the example door built on the package ended with ${status}: ${said}")
  endif()
endif()
