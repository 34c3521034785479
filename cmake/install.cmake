# What `cmake --install` puts in place: the door and its manual page, and
# the door library for doors of their own (headers, static libraries, the
# real machine, and a package that find_package(morvan) finds).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(MORVAN_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/morvan)
set(MORVAN_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/morvan)
# The programs go into the package morvan, the library into libmorvan-dev.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME morvan)

foreach(program morvan morvan-watch)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/telnet-listener DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME morvan-telnet)
install(FILES ${PROJECT_SOURCE_DIR}/docs/morvan.1 ${PROJECT_SOURCE_DIR}/docs/morvan-watch.1
              ${PROJECT_SOURCE_DIR}/docs/morvan-telnet.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME dev)
# One target for a door: the library, its start-up and the real machine.
add_library(morvan_door_kit INTERFACE)
set_target_properties(morvan_door_kit PROPERTIES EXPORT_NAME door)
set(kit_parts morvan_platform morvan_state morvan_terminal morvan_door morvan_startup)
if(TARGET morvan_extras)
  list(APPEND kit_parts morvan_extras)
endif()
target_link_libraries(morvan_door_kit INTERFACE ${kit_parts} morvan_posix)
add_library(morvan::door ALIAS morvan_door_kit)

install(TARGETS ${kit_parts} morvan_posix_common morvan_posix morvan_door_kit EXPORT morvanTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${MORVAN_INCLUDE_DIR} ${CMAKE_INSTALL_INCLUDEDIR})
# Only what a door calls: <morvan/morvan.h> includes them all. Each keeps
# its folder, so they include one another as the project's code does; the
# library's inner headers (the emulator, the seam's DOS stand-ins, the
# call log, the test resets) stay in the source tree.
install(FILES ${PROJECT_SOURCE_DIR}/morvan/morvan.h DESTINATION ${MORVAN_INCLUDE_DIR})
set(public_headers
  door/door.h
  door/extras/boxes.h
  door/extras/data_file.h
  door/extras/display.h
  door/extras/fields.h
  door/extras/locate.h
  door/extras/rip.h
  door/extras/screen_size.h
  door/extras/title.h
  door/extras/utf8.h
  door/extras/utility.h
  platform/services.h
  startup/caller.h
  startup/start.h)
foreach(header ${public_headers})
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${MORVAN_INCLUDE_DIR}/${folder})
endforeach()
install(EXPORT morvanTargets NAMESPACE morvan:: DESTINATION ${MORVAN_PACKAGE_DIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/morvanConfig.cmake.in
  ${PROJECT_BINARY_DIR}/morvanConfig.cmake INSTALL_DESTINATION ${MORVAN_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/morvanConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/morvanConfig.cmake
              ${PROJECT_BINARY_DIR}/morvanConfigVersion.cmake
        DESTINATION ${MORVAN_PACKAGE_DIR})
