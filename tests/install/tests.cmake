# The installed program: installed into a temporary prefix, packaged and unpacked, then run.
quillon_test(${CMAKE_CURRENT_LIST_DIR}/tst_install.cpp LIBS Qt6::Core ENV "LC_ALL=C.UTF-8")
target_compile_definitions(tst_install PRIVATE CMAKE_COMMAND="${CMAKE_COMMAND}" CPACK_COMMAND="${CMAKE_CPACK_COMMAND}")
add_dependencies(tst_install quillon catalogues icons)
set_tests_properties(tst_install PROPERTIES RESOURCE_LOCK xdisplay)

# The release packages: built (in CI, or with QUILLON_PACKAGE_TESTS set), checked by
# lintian, installed on the system with apt and used from R.
set(QUILLON_PACKAGES_WORK ${CMAKE_CURRENT_BINARY_DIR}/packages)
foreach(step build lintian install)
  add_test(NAME debian_packages_${step}
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/packages.sh ${step} ${PROJECT_SOURCE_DIR} ${QUILLON_PACKAGES_WORK})
  set_tests_properties(debian_packages_${step} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 1200)
endforeach()
set_tests_properties(debian_packages_build PROPERTIES FIXTURES_SETUP debian_packages)
set_tests_properties(debian_packages_lintian debian_packages_install PROPERTIES FIXTURES_REQUIRED debian_packages)
set_tests_properties(debian_packages_install PROPERTIES RESOURCE_LOCK "xdisplay;system_packages")
