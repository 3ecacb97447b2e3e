# The window's start-up loads no network library (the outputs' transports are a module of their
# own), and that module fits the program: preloaded into it with every symbol bound at once,
# the program starts; it is where the program looks for it (MODULE_DIR, relative to the program).
# cmake -DPROGRAM=... -DMODULE=... -DMODULE_DIR=... -P startuplibraries.cmake
get_filename_component(program_dir ${PROGRAM} DIRECTORY)
get_filename_component(looked_for ${program_dir}/${MODULE_DIR}/kavrelo-outputs.so ABSOLUTE)
get_filename_component(module ${MODULE} ABSOLUTE)
if(NOT looked_for STREQUAL module)
  message(FATAL_ERROR "${PROGRAM} looks for its outputs module at ${looked_for}, it is built at ${module}")
endif()
execute_process(COMMAND ldd ${PROGRAM} OUTPUT_VARIABLE libraries RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ldd ${PROGRAM} failed: ${rc}")
endif()
foreach(library libQt6Network libmosquitto libssl libcrypto libkrb5 libproxy)
  if(libraries MATCHES "${library}")
    message(FATAL_ERROR "${PROGRAM} loads ${library} at start-up:\n${libraries}")
  endif()
endforeach()
execute_process(COMMAND ldd ${MODULE} OUTPUT_VARIABLE libraries)
if(NOT libraries MATCHES "libQt6Network" OR NOT libraries MATCHES "libmosquitto")
  message(FATAL_ERROR "${MODULE} does not bring the outputs' libraries:\n${libraries}")
endif()
# A sanitizer build puts its runtime after the preloaded module; that order is fine here.
execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_BIND_NOW=1 LD_PRELOAD=${MODULE}
                        "ASAN_OPTIONS=$ENV{ASAN_OPTIONS}:verify_asan_link_order=0" ${PROGRAM} --version
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} with ${MODULE} bound at once: ${rc}\n${out}${err}")
endif()
