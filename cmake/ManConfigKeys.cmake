# cmake -DCLI=<kavrelo-cli> -DBASE=<configured page> -DOUT=<page> -P ManConfigKeys.cmake
# Puts "kavrelo-cli describe --man" where the page has the line ".\" CONFIGURATION KEYS HERE", so the
# manual lists the configuration file's keys from the tables the program itself uses.
execute_process(COMMAND ${CLI} describe --man OUTPUT_VARIABLE keys RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${CLI} describe --man failed: ${result}")
endif()
file(READ ${BASE} page)
string(FIND "${page}" ".\\\" CONFIGURATION KEYS HERE\n" at)
if(at LESS 0)
  message(FATAL_ERROR "${BASE} has no CONFIGURATION KEYS HERE line")
endif()
string(REPLACE ".\\\" CONFIGURATION KEYS HERE\n" "${keys}" page "${page}")
file(WRITE ${OUT} "${page}")
