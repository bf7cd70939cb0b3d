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
# They compile as one unit: each file's parse of windows.h is most of its
# time, and the layer's files share it so (CMake's unity group; the files
# keep their own names at file level apart).
set(EDITOR_SYSTEM_UNITY_GROUP windows-layer)
# rand_s (text_file.cpp), which stdlib.h declares only where this is defined
# before its first inclusion: in one unit, any of the files may be first.
set(EDITOR_SYSTEM_DEFINITIONS _CRT_RAND_S)
