# The system layer on Linux (and the POSIX calls it makes), one file for each
# job; the top-level CMakeLists.txt takes this list where the system is not
# Windows.
set(EDITOR_SYSTEM_SOURCES
  src/os/posix/console_io.cpp
  src/os/posix/error_mapping.cpp
  src/os/posix/file_metadata.cpp
  src/os/posix/file_replacement.cpp
  src/os/posix/replacement_choice.cpp
  src/os/posix/new_file.cpp
  src/os/posix/in_place_journal.cpp
  src/os/posix/files.cpp
  src/os/posix/process.cpp
  src/os/posix/operator_editor.cpp
  src/os/posix/random_letters.cpp
  src/os/posix/state_folder.cpp
  src/os/posix/text_file.cpp
)
