# The Debian packages: quillon, what `cmake --install` lays out under /usr, and
# r-cran-quillon, the R package in the site library (the target r_cran_quillon). The
# program's dependencies are worked out from the libraries the executable links
# (dpkg-shlibdeps), plus what it loads at run time without linking it: Qt's SVG plugins,
# which draw the window's icons. (Debian ships Qt's X11 platform plugin in libqt6gui6.)
# The page mode (quillon --browser) serves the dialog on Qt's HTTP server, named too so
# that the dependency stays even where the library's link is found another way.

set(QUILLON_MAINTAINER "Quillon maintainers <maintainers@quillon.invalid>")

# The manual page, the copyright file and the changelog, installed by `cmake --install`
# too; compressed as Debian's packaging tools do (gzip -9n: no name, no time stamp).
set(QUILLON_DEBIAN_DIR ${PROJECT_SOURCE_DIR}/cmake/debian)
set(QUILLON_DOC_DIR ${CMAKE_BINARY_DIR}/doc)
set(DEB_PACKAGE quillon)
set(DEB_VERSION ${PROJECT_VERSION})
set(DEB_MAINTAINER ${QUILLON_MAINTAINER})
configure_file(${QUILLON_DEBIAN_DIR}/changelog.in ${QUILLON_DOC_DIR}/changelog @ONLY)
add_custom_command(OUTPUT ${QUILLON_DOC_DIR}/quillon.1.gz ${QUILLON_DOC_DIR}/changelog.gz
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/docs/quillon.1 > ${QUILLON_DOC_DIR}/quillon.1.gz
  COMMAND gzip -9nc ${QUILLON_DOC_DIR}/changelog > ${QUILLON_DOC_DIR}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/quillon.1 ${QUILLON_DOC_DIR}/changelog
  VERBATIM)
add_custom_target(docs ALL DEPENDS ${QUILLON_DOC_DIR}/quillon.1.gz ${QUILLON_DOC_DIR}/changelog.gz)
install(FILES ${QUILLON_DOC_DIR}/quillon.1.gz DESTINATION share/man/man1)
install(FILES ${QUILLON_DEBIAN_DIR}/copyright ${QUILLON_DOC_DIR}/changelog.gz DESTINATION share/doc/quillon)
install(FILES ${QUILLON_DEBIAN_DIR}/quillon.lintian-overrides DESTINATION share/lintian/overrides
  RENAME quillon)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quillon")
set(CPACK_PACKAGE_CONTACT ${QUILLON_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small always-on-top picker that scripts start to ask for one choice")
set(CPACK_PACKAGE_DESCRIPTION
  "Quillon shows one compact window with a single selector: several items of\n"
  "a list, one item, a period between two dates, one date, a numeric range or a\n"
  "free text. A calling script, typically written in R, writes the request\n"
  "out.data, starts quillon in that directory and reads the answer in.data and\n"
  "the exit code.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Stripped as Debian strips: without the sections that only name the tool chain.
set(CMAKE_STRIP ${QUILLON_DEBIAN_DIR}/strip CACHE FILEPATH "strip for installed binaries" FORCE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6 (>= 6.4), libqt6httpserver6 (>= 6.4)")
# Recommends are what all but unusual installations have with the program: the
# metric-compatible DejaVu fonts the window's faces fall back to, and the Wayland plugin,
# without which the window cannot open at all on a desktop that has no X display. The Noto
# fonts (about 100 MB) only draw CJK and emoji items, which show as empty boxes without
# them: a picker whose items are mostly Latin is perfectly usable without, so they are
# suggested.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "fonts-noto-cjk, fonts-noto-color-emoji")
# Files and folders as Debian's tools leave them (0644, 0755), whatever the umask.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)

# r-cran-quillon, built from the R package's sources into the given folder, beside the
# program's package: cmake --build <dir> --target r_cran_quillon.
set(QUILLON_DEB_DIR ${CMAKE_BINARY_DIR} CACHE PATH "where r_cran_quillon writes its package")
add_custom_target(r_cran_quillon
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/build-r-deb ${PROJECT_SOURCE_DIR}/r/quillon
          ${QUILLON_DEB_DIR} ${PROJECT_VERSION} ${QUILLON_MAINTAINER}
  VERBATIM)
