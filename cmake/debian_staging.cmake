# Run by CPack on its staged files before it packs them, to keep them as Debian does:
# - manual pages and changelogs gzipped with -9n (no file name or time stored, so the
#   bytes are reproducible);
# - programs stripped of their symbols and of the .comment and .note sections, the
#   Python module of the symbols no link needs and of the same sections, and the static
#   archive of its debugging sections, .comment and .note, with deterministic member
#   headers (as Debian's dh_strip does).
# The changelog must have an entry for the version packed: the script stops otherwise.
file(READ ${CPACK_SNG_CHANGELOG} changelog)
string(REGEX MATCH "^[^\n]*" latestEntry "${changelog}")
if(NOT latestEntry MATCHES "^[a-z0-9.+-]+ \\(${CPACK_PACKAGE_VERSION}\\) ")
  message(FATAL_ERROR "${CPACK_SNG_CHANGELOG} has no entry for version ${CPACK_PACKAGE_VERSION} "
                      "at its top; its first line is: ${latestEntry}")
endif()

function(run_on_staged)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command} failed: ${errors}")
  endif()
endfunction()

file(GLOB_RECURSE stagedFiles "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(file IN LISTS stagedFiles)
  if(file MATCHES "/man/man[1-9]/[^/]+\\.[1-9]$" OR file MATCHES "/share/doc/[^/]+/changelog$")
    run_on_staged(gzip -9nf ${file})
  elseif(file MATCHES "/bin/[^/]+$")
    run_on_staged(${CPACK_SNG_STRIP} --remove-section=.comment --remove-section=.note ${file})
  elseif(file MATCHES "/dist-packages/[^/]+\\.so$")
    run_on_staged(${CPACK_SNG_STRIP} --strip-unneeded --remove-section=.comment --remove-section=.note ${file})
  elseif(file MATCHES "/lib/([^/]+/)?[^/]+\\.a$")
    run_on_staged(${CPACK_SNG_STRIP} --strip-debug --remove-section=.comment --remove-section=.note
                  --enable-deterministic-archives ${file})
  endif()
endforeach()
