# Run by CPack on its staged files before it packs them: gzip the manual pages as
# Debian does (-9, no file name or time stored, so the bytes are reproducible).
file(GLOB_RECURSE stagedFiles "${CPACK_TEMPORARY_DIRECTORY}/*")
list(FILTER stagedFiles INCLUDE REGEX "/man/man[1-9]/[^/]+\\.[1-9]$")
foreach(page IN LISTS stagedFiles)
  execute_process(COMMAND gzip -9nf ${page} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${page}")
  endif()
endforeach()
