# Writes one translation unit that compiles several test files:
#
#   cmake -DOUTPUT=unit.cpp -DSOURCES="a_test.cpp|b_test.cpp" -P test_unit.cmake
#
# Each file's text goes into a namespace of its own, named after the file,
# so that what one declares at file level (its unnamed namespace included)
# can never meet what another declares: a name used in two files stays two
# names. The headers that the files include come first, outside those
# namespaces; every header is guarded, so the files' own includes of them
# add nothing there. The unit is rewritten only when its text changes.
cmake_policy(VERSION 3.25)
string(REPLACE "|" ";" sources "${SOURCES}")
set(includes "")
set(bodies "")
foreach(source IN LISTS sources)
  file(STRINGS ${source} lines REGEX "^#include ")
  foreach(line IN LISTS lines)
    if(NOT "${line}" IN_LIST includes)
      list(APPEND includes "${line}")
    endif()
  endforeach()
  get_filename_component(folder ${source} DIRECTORY)
  get_filename_component(folder ${folder} NAME)
  get_filename_component(name ${source} NAME_WE)
  string(MAKE_C_IDENTIFIER "${folder}_${name}" space)
  string(APPEND bodies "namespace ${space} {\n#include \"${source}\"\n}  // namespace ${space}\n")
endforeach()
list(JOIN includes "\n" text)
set(text "// Made by tests/test_unit.cmake from the files named below; not to be edited.\n${text}\n\n${bodies}")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE ${OUTPUT} "${text}")
