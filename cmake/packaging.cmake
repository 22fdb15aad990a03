# The Debian package: what `cmake --install` lays out, under /usr. Its dependencies are
# worked out from the libraries the executable links (dpkg-shlibdeps), plus what the
# program loads at run time without linking it: Qt's SVG plugins, which draw the window's
# icons. (Debian ships Qt's X11 platform plugin in libqt6gui6, which is linked.)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quillon")
set(CPACK_PACKAGE_CONTACT "Quillon maintainers <maintainers@quillon.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Small always-on-top picker that scripts start to ask for one choice")
set(CPACK_PACKAGE_DESCRIPTION
  "Quillon shows one compact window with a single selector: several items of a list, one\n"
  "item, a period between two dates, one date, a numeric range or a free text. A calling\n"
  "script, typically written in R, writes the request out.data, starts quillon in that\n"
  "directory and reads the answer in.data and the exit code.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6 (>= 6.4)")
# The window's faces fall back to these metric-compatible fonts.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")

include(CPack)
