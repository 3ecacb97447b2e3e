# Run by CPack on the staged files before the package is made: the installed programs lose the
# compiler's .comment and the .note sections that only tools read, as dh_strip removes them.
file(GLOB _programs "${CPACK_TEMPORARY_DIRECTORY}/usr/bin/*")
foreach(_program IN LISTS _programs)
  execute_process(COMMAND "${CPACK_KAVRELO_OBJCOPY}" --remove-section=.comment --remove-section=.note "${_program}"
                  RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "objcopy failed on ${_program}")
  endif()
endforeach()
