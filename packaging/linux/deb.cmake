# The Debian package. The shared libraries' packages come from
# dpkg-shlibdeps; what is loaded at run time is added here.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The SVG window icons need Qt's SVG icon engine, a plugin; pagetimer opens
# addresses through xdg-open.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, xdg-utils")
# The face the windows are laid out for, and Qt's Polish standard buttons.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2, qt6-translations-l10n")
