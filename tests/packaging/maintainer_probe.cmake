# cmake -DPROJECT_SOURCE_DIR=<tree> [-DKAVRELO_MAINTAINER=<line>] -P maintainer_probe.cmake
# Prints the package maintainer the configuration would take for <tree>.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/PackagingText.cmake)
kavrelo_package_maintainer(found)
message(STATUS "maintainer=[${found}]")
