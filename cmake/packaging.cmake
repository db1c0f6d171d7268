# The Debian package of the Linux program: the window, the command line, the icons and the
# desktop entry, as the install rules place them. `cpack -G DEB` in a build folder makes it
# (scripts/package.sh). Libraries are found by dpkg-shlibdeps; what is loaded at run time
# rather than linked (Qt's Chinese texts, a font with Chinese glyphs) is named here.
include(GNUInstallDirs)
install(TARGETS sail-courier-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sail-courier)
set(CPACK_PACKAGE_VENDOR "Sail Courier")
set(CPACK_PACKAGE_CONTACT "Sail Courier developers <sail-courier@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "帆影速递 - send files between two nearby computers offline")
set(CPACK_PACKAGE_DESCRIPTION
    "Pairs two nearby computers with a one-time key and sends files between them over TLS 1.3,\n"
    "without internet: a shared LAN, a hotspot or a network cable. Every file is verified with\n"
    "SHA-256 and no existing file is ever overwritten. A Qt window and a command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, fonts-noto-cjk")
set(CPACK_STRIP_FILES ON)
include(CPack)
