# The R package: installed into a library in the build tree, then its testthat tests run
# against the built program on their own Xvfb (DISPLAY is cleared for that); and the
# package built and checked as CRAN checks it, its tests again driving the program.
find_program(QUILLON_RSCRIPT Rscript)
set(QUILLON_R_ENV ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=QT_QPA_PLATFORM
  LC_ALL=C.UTF-8
  QUILLON_PROGRAM=$<TARGET_FILE:quillon>
  QUILLON_TEST_WMCLOSE=$<TARGET_FILE:wmclose>)
if(QUILLON_RSCRIPT)
  add_test(NAME r_quillon
    COMMAND ${QUILLON_R_ENV}
      ${QUILLON_RSCRIPT} ${CMAKE_CURRENT_LIST_DIR}/run.R ${PROJECT_SOURCE_DIR}/r/quillon ${CMAKE_CURRENT_BINARY_DIR}/r-quillon)
  add_test(NAME r_quillon_check
    COMMAND ${QUILLON_R_ENV}
      ${QUILLON_RSCRIPT} ${CMAKE_CURRENT_LIST_DIR}/check.R ${PROJECT_SOURCE_DIR}/r/quillon ${CMAKE_CURRENT_BINARY_DIR}/r-check)
  # The README and the manual page agree on the request keys and the window's captions.
  add_test(NAME docs_agree
    COMMAND ${QUILLON_RSCRIPT} ${CMAKE_CURRENT_LIST_DIR}/docs.R ${PROJECT_SOURCE_DIR})
else()
  # Without R the run must not pass silently.
  foreach(name r_quillon r_quillon_check docs_agree)
    add_test(NAME ${name} COMMAND sh -c "echo 'Rscript not found: run scripts/install-deps' >&2; exit 1")
  endforeach()
endif()
set_tests_properties(r_quillon r_quillon_check PROPERTIES RESOURCE_LOCK xdisplay TIMEOUT 600)
