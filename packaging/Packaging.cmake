# Install rules for the desktop integration and the Debian package (cpack -G DEB).
# Included at the end of the top-level CMakeLists.txt.
include(GNUInstallDirs)

include(${CMAKE_CURRENT_LIST_DIR}/AppId.cmake)
set(KIVO_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

# The installed program keeps its data below XDG_DATA_HOME: apppaths.cpp
# compares its own folder with the bin folder of this prefix.
target_compile_definitions(kivo_platform PRIVATE
  KIVO_INSTALL_BINDIR="${CMAKE_INSTALL_FULL_BINDIR}"
  KIVO_APP_ID="${KIVO_APP_ID}")
target_compile_definitions(KivoVorlix PRIVATE KIVO_APP_ID="${KIVO_APP_ID}")

# The PNG sizes of the icon, rendered from the SVG at build time.
add_executable(kivo_iconrender ${KIVO_PACKAGING_DIR}/iconrender.cpp)
target_link_libraries(kivo_iconrender PRIVATE Qt6::Gui Qt6::Svg)
set(KIVO_ICON_SVG ${KIVO_PACKAGING_DIR}/${KIVO_APP_ID}.svg)
set(KIVO_ICON_PNGS)
foreach(size 16 22 32 48 64 128 256)
  set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/${KIVO_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
            $<TARGET_FILE:kivo_iconrender> ${KIVO_ICON_SVG} ${png} ${size}
    DEPENDS kivo_iconrender ${KIVO_ICON_SVG}
    COMMENT "Symbol ${size}x${size}"
    VERBATIM)
  list(APPEND KIVO_ICON_PNGS ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(kivo_icons ALL DEPENDS ${KIVO_ICON_PNGS})

install(FILES ${KIVO_PACKAGING_DIR}/${KIVO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KIVO_PACKAGING_DIR}/${KIVO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${KIVO_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/src/app/resources/nn.wav DESTINATION ${CMAKE_INSTALL_DATADIR}/kivovorlix)

# The Debian documentation: copyright, changelog (the package is its own
# upstream, so the changelog is changelog.gz), the manual page of the
# executable and the lintian overrides. Compressed with gzip -9n, so that the
# archives carry neither name nor time stamp.
find_program(KIVO_GZIP gzip REQUIRED)
configure_file(${KIVO_PACKAGING_DIR}/KivoVorlix.1.in ${CMAKE_BINARY_DIR}/man/KivoVorlix.1 @ONLY)
set(KIVO_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/doc/changelog.gz)
set(KIVO_MANPAGE_GZ ${CMAKE_BINARY_DIR}/man/KivoVorlix.1.gz)
add_custom_command(OUTPUT ${KIVO_CHANGELOG_GZ}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
  COMMAND ${KIVO_GZIP} -9n -c ${KIVO_PACKAGING_DIR}/changelog > ${KIVO_CHANGELOG_GZ}
  DEPENDS ${KIVO_PACKAGING_DIR}/changelog
  COMMENT "changelog.gz")
add_custom_command(OUTPUT ${KIVO_MANPAGE_GZ}
  COMMAND ${KIVO_GZIP} -9n -c ${CMAKE_BINARY_DIR}/man/KivoVorlix.1 > ${KIVO_MANPAGE_GZ}
  DEPENDS ${CMAKE_BINARY_DIR}/man/KivoVorlix.1
  COMMENT "KivoVorlix.1.gz")
add_custom_target(kivo_debian_docs ALL DEPENDS ${KIVO_CHANGELOG_GZ} ${KIVO_MANPAGE_GZ})
set(KIVO_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/kivovorlix)
install(FILES ${KIVO_PACKAGING_DIR}/copyright ${KIVO_CHANGELOG_GZ} DESTINATION ${KIVO_DOCDIR})
install(FILES ${KIVO_MANPAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${KIVO_PACKAGING_DIR}/kivovorlix.lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME kivovorlix)

# The Debian package. The package installs below the prefix the program was
# built for, so that the installed copy finds its data folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kivovorlix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KivoEDV")
set(CPACK_PACKAGE_CONTACT "KivoEDV <kivovorlix@kivoedv.de>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "IT-News-Ticker für den Systembereich")
# The lines of the long description stay below 80 characters (lintian).
set(CPACK_PACKAGE_DESCRIPTION [=[
KivoVorlix hält die Schlagzeilen von sechs IT-Newsfeeds aktuell (Heise
Newsticker, Heise Security, Heise Mobil, Golem, PCWelt und Computerbase),
listet sie nach Quelle eingefärbt auf und zeigt Artikel im eingebauten
Browser. Das Programm lebt im Systembereich der Kontrollleiste.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION news)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.kivoedv.de/KivoVorlix")
# dpkg-shlibdeps finds the libraries the executable links; the plugins that
# Qt loads at run time are named here. The WebEngine helper process
# (libqt6webenginecore6-bin) comes with the shlibs of libqt6webenginecore6.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The accessibility bridge and the status of the D-Bus tray icon are reached
# through Qt's private interface, so the package runs with the Qt it was built
# against only: dpkg-shlibdeps names that Qt as "qt6-base-abi (= <version>)"
# for the private symbols the program uses (scripts/check-deb.sh checks it).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6svg6, qt6-qpa-plugins, hicolor-icon-theme")
# "Open in the browser" and the links of the info windows go through xdg-open;
# Qt's own dialogs speak German with Qt's German catalogues.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-wayland, libqt6sql6-psql")
include(CPack)
