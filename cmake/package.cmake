# The Debian package: what `cmake --install` puts under /usr, made by `cpack -G DEB` in a build
# folder configured for it (scripts/package does both from a fresh folder).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME carvex)
set(CPACK_PACKAGE_VENDOR Velko)
set(CPACK_PACKAGE_CONTACT "Velko <support@carvex.example.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL https://carvex.example.org/)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client of the Carvex USB cartridge reader")
# Lines of at most 79 characters, as the package's control file keeps them.
set(CPACK_PACKAGE_DESCRIPTION
    "Dumps the ROM of a game cartridge in the Carvex USB cartridge reader to a
file: Mega Drive / Genesis, Master System, MSX / MSX2, Super Famicom / SNES,
Game Boy / Game Boy Color and Game Boy Advance. The window and the command
line (carvex-cli) find the reader among the removable drives, identify the
cartridge, dump its ROM and verify the image against a list of known good
dumps. carvex-sim presents a simulated reader through FUSE, to try the client
without hardware.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link (Qt, zlib, libcrypto, libfuse3, the C++ runtime) are found by
# dpkg-shlibdeps from the binaries themselves.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not needed to dump: fusermount3 lets carvex-sim mount as an ordinary user, and Qt's own
# Japanese texts make its dialogs Japanese along with the window.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fuse3, qttranslations5-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
