# The Debian packages that tools/package builds with CPack: morvan (the
# door, morvan-watch, the telnet listener as a socket-activated service,
# log rotation of the call log) and libmorvan-dev (the door library). The
# install rules put each file in one of two components, morvan and dev;
# what only a package carries is left out of a plain `cmake --install`.
# The units and the rotation name /usr and /etc: packages are made from a
# build with the prefix /usr, as tools/package configures it.
set(MORVAN_PACKAGE_MAINTAINER "The MORVAN developers <morvan@example.org>"
    CACHE STRING "Maintainer named in the Debian packages")
set(MORVAN_PACKAGE_RELEASE 1 CACHE STRING "Debian revision of the packages")

set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(doc ${CMAKE_INSTALL_DATADIR}/doc)

# Bookworm keeps packaged units in /lib, later releases in /usr/lib:
# systemd says which.
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_get_variable(MORVAN_UNIT_DIR systemd systemdsystemunitdir)
endif()
if(NOT MORVAN_UNIT_DIR)
  set(MORVAN_UNIT_DIR /lib/systemd/system)
endif()
install(FILES ${packaging}/systemd/morvan-telnet.socket ${packaging}/systemd/morvan-telnet@.service
        DESTINATION ${MORVAN_UNIT_DIR} COMPONENT morvan EXCLUDE_FROM_ALL)
install(FILES ${packaging}/logrotate/morvan DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/logrotate.d
        COMPONENT morvan EXCLUDE_FROM_ALL)

# What a sysop reads and starts from: the example drop files and the
# example doors with the project that builds them on libmorvan-dev.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${doc}/morvan/examples
        COMPONENT morvan EXCLUDE_FROM_ALL)

# Every package carries the licence and its changelog (gzip'd when staged).
configure_file(${packaging}/debian/changelog.in ${PROJECT_BINARY_DIR}/changelog.Debian @ONLY)
foreach(component morvan dev)
  set(name morvan)
  if(component STREQUAL dev)
    set(name libmorvan-dev)
  endif()
  install(FILES ${packaging}/debian/copyright ${PROJECT_BINARY_DIR}/changelog.Debian
          DESTINATION ${doc}/${name} COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvan)
set(CPACK_PACKAGE_VENDOR "The MORVAN developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL morvan dev)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${MORVAN_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${MORVAN_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# gzip'd manual pages and changelogs, a changelog that names this version,
# static libraries without their debugging sections.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_stage.cmake)
set(CPACK_MORVAN_DEBIAN_VERSION ${PROJECT_VERSION}-${MORVAN_PACKAGE_RELEASE})
set(CPACK_MORVAN_BUILT_PREFIX ${CMAKE_INSTALL_PREFIX})

set(CPACK_DEBIAN_MORVAN_PACKAGE_NAME morvan)
set(CPACK_DEBIAN_MORVAN_PACKAGE_SECTION comm)
# The listener is a Python script: shlibdeps cannot see what it needs.
set(CPACK_DEBIAN_MORVAN_PACKAGE_DEPENDS python3)
set(CPACK_DEBIAN_MORVAN_PACKAGE_CONTROL_EXTRA
    ${packaging}/debian/conffiles ${packaging}/debian/prerm ${packaging}/debian/postrm)
set(CPACK_DEBIAN_MORVAN_DESCRIPTION "BBS door with the MV-System Command Menu
MORVAN is a BBS door for Linux. The BBS starts it for one caller with the
path of its drop file (DORINFO, DOOR.SYS, DOOR32.SYS and five more); it
talks to the caller on a serial line, a socket or standard input, mirrors
the caller's screen on the sysop's terminal with its own ANSI/AVATAR
emulator, counts the caller's time and watches carrier and inactivity.
.
The package holds the door, morvan-watch (the sysop's seat at a headless
node), morvan-telnet (a telnet listener, also as the systemd socket unit
morvan-telnet.socket), log rotation of the call log, and example doors.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libmorvan-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS libncurses-dev)
set(CPACK_DEBIAN_DEV_DESCRIPTION "library for BBS doors in C++ (development files)
The MORVAN door library: reading the BBS's drop file, the caller's line
(serial, socket or standard input, telnet and UTF-8 handled), the sysop's
screen and keys, the status line, time and carrier checks, chat, and
screen routines (display files, boxes, light-bar menus, input fields).
.
This package holds the headers, the static libraries and the CMake
package that find_package(morvan) finds; link the target morvan::door.")

include(CPack)
