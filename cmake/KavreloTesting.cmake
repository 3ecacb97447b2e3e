# kavrelo_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One Qt Test binary per class under test, run headless through ctest.
function(kavrelo_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
  # Forms belong to the libraries; tests include their generated headers.
  set_target_properties(${name} PROPERTIES AUTOUIC OFF)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(env "QT_QPA_PLATFORM=offscreen" "QT_LOGGING_RULES=qt.qpa.*=false")
  # Tests that talk to the module simulator find it through this variable.
  if(TARGET kavrelo-module-sim)
    list(APPEND env "KAVRELO_SIM=$<TARGET_FILE:kavrelo-module-sim>")
  endif()
  # Tests of the command line run the real program.
  if(TARGET kavrelo-cli)
    list(APPEND env "KAVRELO_CLI=$<TARGET_FILE:kavrelo-cli>")
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${env}")
endfunction()

# Runs an already added test binary again on a screen scaled to 2:1 (QT_SCALE_FACTOR=2), so its
# pixel comparisons and caches are checked at a device pixel ratio of 2 as well.
function(kavrelo_add_scaled_test name)
  add_test(NAME ${name}_scaled COMMAND ${name})
  get_test_property(${name} TIMEOUT timeout)
  get_test_property(${name} ENVIRONMENT env)
  list(APPEND env "QT_SCALE_FACTOR=2")
  set_tests_properties(${name}_scaled PROPERTIES TIMEOUT ${timeout} ENVIRONMENT "${env}")
endfunction()
