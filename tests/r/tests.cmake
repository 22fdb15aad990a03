# The R package: installed into a library in the build tree, then its testthat tests run
# against the built program on their own Xvfb (DISPLAY is cleared for that).
find_program(QUILLON_RSCRIPT Rscript)
if(QUILLON_RSCRIPT)
  add_test(NAME r_quillon
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=QT_QPA_PLATFORM
      LC_ALL=C.UTF-8
      QUILLON_PROGRAM=$<TARGET_FILE:quillon>
      QUILLON_TEST_WMCLOSE=$<TARGET_FILE:wmclose>
      ${QUILLON_RSCRIPT} ${CMAKE_CURRENT_LIST_DIR}/run.R ${PROJECT_SOURCE_DIR}/r/quillon ${CMAKE_CURRENT_BINARY_DIR}/r-quillon)
else()
  # Without R the run must not pass silently.
  add_test(NAME r_quillon COMMAND sh -c "echo 'Rscript not found: run scripts/install-deps' >&2; exit 1")
endif()
set_tests_properties(r_quillon PROPERTIES RESOURCE_LOCK xdisplay TIMEOUT 600)
