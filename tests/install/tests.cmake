# The installed program: installed into a temporary prefix, packaged and unpacked, then run.
quillon_test(${CMAKE_CURRENT_LIST_DIR}/tst_install.cpp LIBS Qt6::Core ENV "LC_ALL=C.UTF-8")
target_compile_definitions(tst_install PRIVATE CMAKE_COMMAND="${CMAKE_COMMAND}" CPACK_COMMAND="${CMAKE_CPACK_COMMAND}")
add_dependencies(tst_install quillon catalogues icons)
set_tests_properties(tst_install PROPERTIES RESOURCE_LOCK xdisplay)
