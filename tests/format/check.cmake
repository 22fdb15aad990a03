# Every C++ source of the program, its tests and its benchmark is laid out as the committed
# .clang-format says (the fixtures under tests/data are inputs, not sources).
# cmake -DROOT=<source dir> -DCLANG_FORMAT=<clang-format> -P check.cmake
file(GLOB_RECURSE sources RELATIVE ${ROOT}
  ${ROOT}/src/*.cpp ${ROOT}/src/*.h ${ROOT}/tests/*.cpp ${ROOT}/tests/*.h
  ${ROOT}/bench/*.cpp ${ROOT}/bench/*.h)
list(FILTER sources EXCLUDE REGEX "^tests/data/")
list(LENGTH sources count)
if(count EQUAL 0)
  message(FATAL_ERROR "no sources found under ${ROOT}")
endif()
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${sources}
  WORKING_DIRECTORY ${ROOT} RESULT_VARIABLE result ERROR_VARIABLE report)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${report}\nSources that differ from .clang-format: run clang-format -i on them")
endif()
message(STATUS "${count} sources laid out as .clang-format says")
