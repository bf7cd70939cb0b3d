# make windows: build-windows/protocol-editor-VERSION-win64.zip, a folder of
# that name with the program, the README, the licence and the manual page
# as UTF-8 text (rendered by groff, as man shows it, without its overstrikes).
find_program(EDITOR_GROFF groff)
set(package_name protocol-editor-${PROJECT_VERSION}-win64)
set(package_folder ${CMAKE_BINARY_DIR}/${package_name})
set(package_zip ${CMAKE_BINARY_DIR}/${package_name}.zip)
if(NOT EDITOR_GROFF)
  message(STATUS "groff is not installed: the zip of make windows cannot be made (tools/install-dependencies windows)")
endif()
set(render_manual ${EDITOR_GROFF} -ww -man -Tutf8 -P-cbou ${CMAKE_BINARY_DIR}/protocol-editor.1)
add_custom_command(OUTPUT ${package_zip}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${package_folder}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${package_folder}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:protocol-editor> ${package_folder}/
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/README.md ${package_folder}/README.md
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${package_folder}/LICENSE.txt
  COMMAND ${render_manual} > ${package_folder}/protocol-editor.txt
  COMMAND ${CMAKE_COMMAND} -E rm -f ${package_zip}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${package_zip} --format=zip ${package_name}
  DEPENDS protocol-editor ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
          ${CMAKE_BINARY_DIR}/protocol-editor.1
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  VERBATIM)
add_custom_target(windows-package DEPENDS ${package_zip})
