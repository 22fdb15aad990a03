# Fails when a source file includes a header of a layer above its own, or of another unit
# on its own layer. Run as: cmake -DROOT=<folder holding the unit folders> -P check.cmake
#
# The layers, lowest first; units on one line share a layer and may not include each other.
set(layers
  "platform"
  "exchange;settings;i18n;match"
  "setup;desktop"
  "controls"
  "selector;web"
  "app")

if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()

get_filename_component(ROOT "${ROOT}" ABSOLUTE)

set(rank 0)
foreach(layer ${layers})
  foreach(unit ${layer})
    set(rank_${unit} ${rank})
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()

file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/*.h ${ROOT}/*.cpp)
list(SORT files)
set(faults 0)
foreach(file ${files})
  string(REGEX MATCH "^[^/]+" unit "${file}")
  if(NOT DEFINED rank_${unit})
    if(NOT file STREQUAL unit)
      message("${file}: the folder ${unit} is on no layer (tests/layers/check.cmake)")
      math(EXPR faults "${faults} + 1")
    endif()
    continue()
  endif()
  file(STRINGS ${ROOT}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
    string(REGEX MATCH "^[^/]+" target "${header}")
    if(target STREQUAL unit OR NOT DEFINED rank_${target})
      continue() # its own unit, or no unit of the program (a relative or generated path)
    endif()
    if(NOT rank_${target} LESS rank_${unit})
      message("${file} includes ${header}, which is not on a lower layer")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) against the layers")
endif()
list(LENGTH files count)
message("${count} files, every include points down")
