# The build's date and time for the version label, as a generated header "buildstamp.h".
# They come from SOURCE_DATE_EPOCH when set, else from the date of the checked-out commit, so
# two builds of the same commit are identical; only outside a Git checkout is it the build's
# own time. Rewritten at every build, touched only when the stamp changes.
set(KAVRELO_BUILDSTAMP_DIR ${PROJECT_BINARY_DIR}/generated)
add_custom_target(kavrelo_buildstamp_header
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT=${KAVRELO_BUILDSTAMP_DIR}/buildstamp.h
          -P ${PROJECT_SOURCE_DIR}/cmake/WriteBuildStamp.cmake
  BYPRODUCTS ${KAVRELO_BUILDSTAMP_DIR}/buildstamp.h
  COMMENT "Build stamp"
  VERBATIM)
add_library(kavrelo_buildstamp INTERFACE)
target_include_directories(kavrelo_buildstamp INTERFACE ${KAVRELO_BUILDSTAMP_DIR})
add_dependencies(kavrelo_buildstamp kavrelo_buildstamp_header)
