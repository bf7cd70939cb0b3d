// Why a command failed, in the words of its message ("protocol-editor:
// PROT_U.DAT: No such file or directory"): fixed English texts, the same in
// every locale (strerror would depend on the locale, and may allocate).
//
// A message written right after its failure names that failure's own cause
// (the system layer's words for it, os/failure_words.h), while the exit
// status stays the error number; a number that no failed call explains (a
// limit of the editor's own, a file's content) has its general words here.
#pragma once

#include <cstdint>

namespace errors {

// The words of the latest failure that gave `errorNumber`, else the
// number's general words.
const char* reasonOf(uint16_t errorNumber);

}  // namespace errors
