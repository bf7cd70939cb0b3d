# The system layer on Windows (Win32 alone), one file for each job; the
# top-level CMakeLists.txt takes this list where the system is Windows.
set(EDITOR_SYSTEM_SOURCES
  src/os/windows/console_io.cpp
  src/os/windows/errors.cpp
  src/os/windows/file_replacement.cpp
  src/os/windows/files.cpp
  src/os/windows/handles.cpp
  src/os/windows/names.cpp
  src/os/windows/operator_editor.cpp
  src/os/windows/process.cpp
  src/os/windows/security.cpp
  src/os/windows/state_folder.cpp
  src/os/windows/text_file.cpp
)
