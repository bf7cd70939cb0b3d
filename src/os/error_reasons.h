// Why a command failed, in the words of its message ("protocol-editor:
// PROT_U.DAT: No such file or directory"): fixed English texts, the same in
// every locale (strerror would depend on the locale, and may allocate).
//
// Several causes share one error number (EACCES and EPERM are both 5), so
// the Linux layer keeps, for each number, the words of the latest failure
// that gave it: the system's own words for the errno of a failed call, or
// the editor's own words for one of its own limits. A message written right
// after its failure names that failure's own cause, while the exit status
// stays the error number.
#pragma once

#include <cstdint>

namespace errors {

// The words of the latest failure that gave `errorNumber`, else the
// number's general words.
const char* reasonOf(uint16_t errorNumber);

}  // namespace errors
