# Run by CPack on the staged packages before they are made: Debian wants
# manual pages and changelogs gzip'd without a time stamp, static libraries
# without debugging sections (CPack strips only programs), and the
# changelog's newest entry must name the version being packaged.
if(NOT CPACK_MORVAN_BUILT_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "packages are made from a build with the prefix /usr, not "
                      "${CPACK_MORVAN_BUILT_PREFIX}: use tools/package")
endif()
file(GLOB_RECURSE staged ${CPACK_TEMPORARY_DIRECTORY}/*)
set(pages ${staged})
list(FILTER pages INCLUDE REGEX "/share/man/man[1-9]/[^/]+$")
set(archives ${staged})
list(FILTER archives INCLUDE REGEX "\\.a$")
set(programs ${staged})
list(FILTER programs INCLUDE REGEX "/bin/[^/]+$")
set(changelogs ${staged})
list(FILTER changelogs INCLUDE REGEX "/changelog\\.Debian$")
foreach(changelog ${changelogs})
  file(STRINGS ${changelog} newest LIMIT_COUNT 1)
  if(NOT newest MATCHES "\\(${CPACK_MORVAN_DEBIAN_VERSION}\\)")
    message(FATAL_ERROR "packaging/debian/changelog.in has no entry for "
                        "${CPACK_MORVAN_DEBIAN_VERSION}: its newest is \"${newest}\"")
  endif()
endforeach()
foreach(file ${pages} ${changelogs})
  if(NOT file MATCHES "\\.gz$")
    execute_process(COMMAND gzip -9nf ${file} RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "gzip ${file} failed")
    endif()
  endif()
endforeach()
# As Debian's own packages are stripped: no compiler notes either.
function(strip_file file)
  execute_process(COMMAND strip ${ARGN} --remove-section=.comment --remove-section=.note
                          --enable-deterministic-archives ${file} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "strip ${file} failed")
  endif()
endfunction()
foreach(archive ${archives})
  strip_file(${archive} --strip-debug)
endforeach()
foreach(program ${programs})
  file(READ ${program} magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")  # not the listener, a script
    strip_file(${program} --strip-unneeded)
  endif()
endforeach()
