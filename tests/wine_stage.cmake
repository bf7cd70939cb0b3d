# The Windows build in make test: the editor and its portable unit tests
# cross-built with mingw-w64 in a tree of their own (windows/, the editor
# unoptimised: only what runs is built, and that fast), then run under
# wine64 in a fresh prefix of that tree: the unit tests (their count read
# from GoogleTest's own report, tests/windows/wine.sh), and the end-to-end
# suite against the exe, through pipes, files and wine's console. The
# prefix is made once a run and its wineserver kept running for the run
# (the ctest fixture "wine"), so that each editor starts in milliseconds.
# Cases that mean nothing under wine skip themselves and say why
# (support/editor_under_test.h, editorIsWindowsBuild). Where the cross
# compiler or wine64 is missing, the entry windows/missing says which, and
# is counted as skipped.
option(EDITOR_WINDOWS "Build the editor for Windows as well, and test it under wine64" ON)
if(NOT EDITOR_WINDOWS OR EDITOR_SANITIZE OR CMAKE_CROSSCOMPILING)
  return()
endif()
find_program(windows_compiler x86_64-w64-mingw32-g++-posix)
find_program(EDITOR_WINE64 NAMES wine64 PATHS /usr/lib/wine)
if(NOT windows_compiler OR NOT EDITOR_WINE64)
  set(missing_tools)
  if(NOT windows_compiler)
    list(APPEND missing_tools "the Windows cross compiler (g++-mingw-w64-x86-64-posix)")
  endif()
  if(NOT EDITOR_WINE64)
    list(APPEND missing_tools "wine64")
  endif()
  list(JOIN missing_tools " and " missing_tools)
  add_test(NAME windows/missing COMMAND sh -c "echo \"the Windows build and its cases: ${missing_tools} not \
installed (skipped)\"; exit 77")
  set_tests_properties(windows/missing PROPERTIES SKIP_RETURN_CODE 77 SKIP_REGULAR_EXPRESSION "\\(skipped\\)")
  return()
endif()
include(ExternalProject)
set(windows_tree ${PROJECT_BINARY_DIR}/windows)
set(wine_prefix ${windows_tree}/wine-prefix)
ExternalProject_Add(windows-build
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${windows_tree}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchains/windows-x86_64.cmake
             -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g0" -DEDITOR_TESTS=ON -DEDITOR_WERROR=${EDITOR_WERROR}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${windows_tree} --target protocol-editor unit_tests edit_stand_in
  BUILD_ALWAYS TRUE
  BUILD_BYPRODUCTS ${windows_tree}/protocol-editor.exe ${windows_tree}/tests/windows/unit_tests.exe
                   ${windows_tree}/tests/windows/edit_stand_in.exe
  INSTALL_COMMAND ""
  LOG_CONFIGURE TRUE LOG_BUILD TRUE LOG_OUTPUT_ON_FAILURE TRUE)

set(wine_script ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine.sh)
add_test(NAME windows/wine-start COMMAND bash ${wine_script} start ${wine_prefix})
add_test(NAME windows/wine-stop COMMAND bash ${wine_script} stop ${wine_prefix})
set_tests_properties(windows/wine-start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
set_tests_properties(windows/wine-stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 300)
add_test(NAME windows/unit COMMAND bash ${wine_script} gtest ${wine_prefix} ${windows_tree}/tests/windows/unit_tests.exe)
set_tests_properties(windows/unit PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 600)

# The end-to-end suite against the exe: every case but those of the build
# machinery (which run no editor; the Windows build's objdump case is the
# stage's), the real power cuts (make crash) and the sweeps, which stay with
# this build's editor as for the cross builds: the random sessions' 3,000
# runs would cost about 110 processor-seconds under wine, and the injection
# sweeps need the failure injector, which cannot look into a wine process.
# A case that means nothing under wine skips itself with the reason. Edit's
# stand-in editors are shell scripts started through a Windows program
# (tests/support/stand_in_editor.h).
if(NOT EDITOR_TESTS_EACH)
  string(REPLACE "*CrossBuild.*" "Architectures/CrossBuild.*" windows_machinery "${plain_tree_cases}")
  set(windows_cases "*-${windows_machinery}:${crash_tests}:${parallel_tests}")
  set(windows_shards 8)
  case_groups(windows/cases editor_tests "${windows_cases}" ${windows_shards}
    ENVIRONMENT "EDITOR_UNDER_TEST=${EDITOR_WINE64} ${windows_tree}/protocol-editor.exe" WINEPREFIX=${wine_prefix}
                WINEDEBUG=-all)
  foreach(shard RANGE 1 ${windows_shards})
    set_tests_properties(windows/cases-${shard}-of-${windows_shards} PROPERTIES FIXTURES_REQUIRED wine)
  endforeach()
endif()
