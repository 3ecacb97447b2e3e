# Install layout (GNUInstallDirs) and the Debian package.
#   cmake --install build --prefix /some/where   installs the programs, menu entry, icon, metainfo
#   scripts/package.sh                           builds kavrelo_<version>_<arch>.deb with CPack
include(GNUInstallDirs)

# Bumped together with the project version: AppStream needs a date for every release.
set(KAVRELO_RELEASE_DATE "2026-12-20")
set(KAVRELO_APPSTREAM_ID "org.kavrelo.kavrelo")
# Placeholders until the project has a public home: set both when publishing a package.
set(KAVRELO_SCREENSHOT_URL "https://kavrelo.example.org/screenshots" CACHE STRING
    "Web folder that serves docs/screenshots/*.png, named in the AppStream metadata")
set(KAVRELO_MAINTAINER "Kavrelo developers <kavrelo@example.org>" CACHE STRING
    "Maintainer field of the Debian package")

install(TARGETS kavrelo kavrelo-cli kavrelo-module-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/kavrelo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/kavrelo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
configure_file(${PROJECT_SOURCE_DIR}/packaging/kavrelo.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/${KAVRELO_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${KAVRELO_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "kavrelo")
set(CPACK_PACKAGE_VENDOR "Kavrelo")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${KAVRELO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop tool for a UWB ranging and angle-of-arrival module")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Kavrelo opens the serial port of an ultra-wideband ranging and angle-of-arrival module\n"
    "(tag or anchor), logs its traffic, shows the peers live on a 2-D map with a pitch gauge\n"
    "and a peer table, plots distance and angles over time, decodes every frame field by\n"
    "field, records samples to CSV and replays them, and reads, edits and writes the\n"
    "module's configuration.\n"
    "\n"
    "kavrelo-module-sim simulates the module on a pseudo-terminal.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KAVRELO_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "electronics")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# Libraries come from what the programs link; the rest is loaded at run time: the windowing
# plugins, the SVG plugin that draws the icon, and glyphs for the Chinese interface.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6, fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
include(CPack)
