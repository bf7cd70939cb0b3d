// Why a command failed, in the words of its message ("protocol-editor:
// PROT_U.DAT: No such file or directory"): fixed English texts, the same in
// every locale (strerror would depend on the locale, and may allocate).
//
// Several causes share one error number (EACCES and EPERM are both 5 on
// Linux), so the system layer keeps here, for each number, the words of the
// latest failure that gave it: the system's own words for a failed call, or
// its own words for one of its limits ("Is a FIFO"). A message written right
// after its failure names that failure's own cause, while the exit status
// stays the error number; a number that no failed call explains (a limit of
// the editor's own, a file's content) has its general words.
#pragma once

#include <cstdint>

namespace errors {

// The words of the latest failure that gave `errorNumber`, else the
// number's general words.
const char* reasonOf(uint16_t errorNumber);

// Keeps `words` (a fixed text; nullptr for the number's general words) as
// the reason of the latest failure that gave `errorNumber`. failWith also
// hands the number back. For the system layer of each system.
void noteReason(uint16_t errorNumber, const char* words);
uint16_t failWith(uint16_t errorNumber, const char* words = nullptr);

}  // namespace errors
