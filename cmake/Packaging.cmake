# Install layout (GNUInstallDirs) and the Debian package.
#   cmake --install build --prefix /some/where   installs the programs, their manual pages, menu
#                                                entry, icon, metainfo, copyright and changelog
#   scripts/package.sh                           builds kavrelo_<version>_<arch>.deb with CPack
include(GNUInstallDirs)

# What only a distributor knows is left out until set: no address or web page is made up.
set(KAVRELO_MAINTAINER "" CACHE STRING
    "Maintainer of the Debian package as \"Name <address>\"; empty: DEBFULLNAME and DEBEMAIL, else Git's user.name and user.email, else the packaged commit's author")
option(KAVRELO_REQUIRE_MAINTAINER "Stop the configuration when no package maintainer is known (scripts/package.sh)" OFF)
set(KAVRELO_HOMEPAGE "" CACHE STRING "Home page of the project (Homepage field, AppStream, copyright Source); empty: none")
set(KAVRELO_SCREENSHOT_URL "" CACHE STRING
    "Web folder that serves docs/screenshots/*.png for the AppStream metadata; empty: no screenshots listed")
set(KAVRELO_DEBIAN_REVISION "1" CACHE STRING "Debian revision of the package (the part after the upstream version)")
# Build trees configured before kept the old example.org placeholders in their cache: those
# exact defaults are dropped; a value the user gives is checked, never dropped.
if(KAVRELO_MAINTAINER STREQUAL "Kavrelo developers <kavrelo@example.org>")
  set_property(CACHE KAVRELO_MAINTAINER PROPERTY VALUE "")
endif()
if("${KAVRELO_SCREENSHOT_URL}" MATCHES "example\\.org")
  set_property(CACHE KAVRELO_SCREENSHOT_URL PROPERTY VALUE "")
endif()
set(KAVRELO_APPSTREAM_ID "org.kavrelo.kavrelo")
set(KAVRELO_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/kavrelo)
set(KAVRELO_PACKAGING_DIR ${PROJECT_BINARY_DIR}/packaging)

include(${CMAKE_CURRENT_LIST_DIR}/PackagingText.cmake)

# The release is written down once, in the changelog's top entry: its version must be the
# project's, and its date is the release date AppStream and the manual pages show.
kavrelo_changelog_release(${PROJECT_SOURCE_DIR}/packaging/changelog.in _release_version KAVRELO_RELEASE_DATE)
if(NOT _release_version STREQUAL "${PROJECT_VERSION}")
  message(FATAL_ERROR "packaging/changelog.in starts with release ${_release_version}, the project is "
                      "${PROJECT_VERSION}: add an entry for the new release at its top")
endif()

kavrelo_package_maintainer(KAVRELO_PACKAGE_MAINTAINER)
if(NOT KAVRELO_PACKAGE_MAINTAINER AND KAVRELO_REQUIRE_MAINTAINER)
  message(FATAL_ERROR "No package maintainer known (no Git history to take the project's line from): "
                      "give one as -DKAVRELO_MAINTAINER=\"Name <address>\"")
elseif(NOT KAVRELO_PACKAGE_MAINTAINER)
  message(STATUS "Package maintainer unknown: set KAVRELO_MAINTAINER (or DEBFULLNAME and DEBEMAIL) to build the .deb")
endif()

# Programs and their manual pages.
install(TARGETS kavrelo kavrelo-cli kavrelo-module-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(_compressed)
foreach(page kavrelo kavrelo-cli kavrelo-module-sim)
  if(page STREQUAL "kavrelo-cli")
    # Its configuration file section comes from the program's own tables.
    configure_file(${PROJECT_SOURCE_DIR}/packaging/man/${page}.1.in ${KAVRELO_PACKAGING_DIR}/${page}.1.base @ONLY)
    add_custom_command(OUTPUT ${KAVRELO_PACKAGING_DIR}/${page}.1
      COMMAND ${CMAKE_COMMAND} -DCLI=$<TARGET_FILE:kavrelo-cli> -DBASE=${KAVRELO_PACKAGING_DIR}/${page}.1.base
              -DOUT=${KAVRELO_PACKAGING_DIR}/${page}.1 -P ${CMAKE_CURRENT_LIST_DIR}/ManConfigKeys.cmake
      DEPENDS kavrelo-cli ${KAVRELO_PACKAGING_DIR}/${page}.1.base ${CMAKE_CURRENT_LIST_DIR}/ManConfigKeys.cmake
      COMMENT "Listing the configuration keys in ${page}.1")
  else()
    configure_file(${PROJECT_SOURCE_DIR}/packaging/man/${page}.1.in ${KAVRELO_PACKAGING_DIR}/${page}.1 @ONLY)
  endif()
  kavrelo_gzip(${KAVRELO_PACKAGING_DIR}/${page}.1 ${KAVRELO_PACKAGING_DIR}/${page}.1.gz)
  list(APPEND _compressed ${KAVRELO_PACKAGING_DIR}/${page}.1.gz)
  install(FILES ${KAVRELO_PACKAGING_DIR}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# Bash completion, one file by each program's name where bash-completion looks it up; the one
# script serves all three.
foreach(program kavrelo kavrelo-cli kavrelo-module-sim)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/bash-completion/kavrelo
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${program})
endforeach()

# Copyright (machine-readable, from LICENSE) and changelog, where Debian looks for them.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE _licence)
kavrelo_copyright_fields(KAVRELO_COPYRIGHT_HEADER KAVRELO_LICENSE_TEXT "${_licence}" "${KAVRELO_HOMEPAGE}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${KAVRELO_PACKAGING_DIR}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${KAVRELO_PACKAGING_DIR}/changelog.Debian @ONLY)
kavrelo_gzip(${KAVRELO_PACKAGING_DIR}/changelog.Debian ${KAVRELO_PACKAGING_DIR}/changelog.Debian.gz)
list(APPEND _compressed ${KAVRELO_PACKAGING_DIR}/changelog.Debian.gz)
add_custom_target(kavrelo_compressed_docs ALL DEPENDS ${_compressed})
install(FILES ${KAVRELO_PACKAGING_DIR}/copyright ${KAVRELO_PACKAGING_DIR}/changelog.Debian.gz
        DESTINATION ${KAVRELO_DOCDIR})
# Tags lintian is told to leave, each with the reason beside it.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME kavrelo)

# Menu entry, icon and AppStream metadata.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/kavrelo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/kavrelo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
kavrelo_metainfo(${PROJECT_SOURCE_DIR}/packaging/kavrelo.metainfo.xml.in
                 ${PROJECT_BINARY_DIR}/${KAVRELO_APPSTREAM_ID}.metainfo.xml)
install(FILES ${PROJECT_BINARY_DIR}/${KAVRELO_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "kavrelo")
set(CPACK_PACKAGE_VENDOR "The Kavrelo developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_DEBIAN_PACKAGE_RELEASE "${KAVRELO_DEBIAN_REVISION}")
set(CPACK_PACKAGE_CONTACT "${KAVRELO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop tool for a UWB ranging and angle-of-arrival module")
# Debian shows the extended description in 80 columns (one leading space each line).
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Kavrelo opens the serial port of an ultra-wideband ranging and\n"
    "angle-of-arrival module (tag or anchor), logs its traffic, shows the peers\n"
    "live on a 2-D map with a pitch gauge and a peer table, plots distance and\n"
    "angles over time, decodes every frame field by field, records samples to CSV\n"
    "and replays them, and reads, edits and writes the module's configuration.\n"
    "\n"
    "kavrelo-cli reads, clones, records and measures a module from a script,\n"
    "without a display; kavrelo-module-sim simulates the module on a\n"
    "pseudo-terminal.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
# CPack passes on only CPACK_ variables to its scripts.
set(CPACK_KAVRELO_OBJCOPY "${CMAKE_OBJCOPY}")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/CPackRemoveNotes.cmake)
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KAVRELO_PACKAGE_MAINTAINER}")
if(KAVRELO_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KAVRELO_HOMEPAGE}")
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION "electronics")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# Libraries come from what the programs link; the rest is loaded at run time: the windowing
# plugins, the SVG plugin that draws the icon, and glyphs for the Chinese interface.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6, fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
include(CPack)
