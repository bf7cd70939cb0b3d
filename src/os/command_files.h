// The Linux calls of the command-line commands (export, import, check) that
// the dialogue does not make. Failures come back as error numbers, as in
// os.h.
#pragma once

#include <cstdint>

namespace os {

// Opens a file for reading alone: export and check change nothing, so a
// file that may not be written can still be read, and no lock is asked for
// (the host reads the files in the same way). Returns the descriptor, or
// kNoFile with the error number in `error`.
int openReadOnly(const char* path, uint16_t& error);

// Makes `path` the current folder: import works on a file of another folder
// from inside it, as the dialogue works on the current one. Returns the
// error number, 0 on success.
uint16_t changeFolder(const char* path);

}  // namespace os
