# kavrelo_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One Qt Test binary per class under test, run headless through ctest.
function(kavrelo_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT;SCREEN" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
  # Forms belong to the libraries; tests include their generated headers.
  set_target_properties(${name} PROPERTIES AUTOUIC OFF)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  # Offscreen windows live on one screen: a desktop-sized one unless the test asks for another
  # (SCREEN WxH), so window sizes follow the screen as they would on a real one.
  if(NOT ARG_SCREEN)
    set(ARG_SCREEN 1920x1080)
  endif()
  string(REPLACE "x" ";" screen_size "${ARG_SCREEN}")
  list(GET screen_size 0 screen_width)
  list(GET screen_size 1 screen_height)
  set(screen_file "${PROJECT_BINARY_DIR}/offscreen-${ARG_SCREEN}.json")
  file(WRITE "${screen_file}"
    "{ \"screens\": [ { \"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": ${screen_width}, "
    "\"height\": ${screen_height}, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1 } ] }\n")
  set(env "QT_QPA_PLATFORM=offscreen:configfile=${screen_file}" "QT_LOGGING_RULES=qt.qpa.*=false")
  # Settings kept between runs are the test's own, never the user's.
  list(APPEND env "XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/${name}.config")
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
