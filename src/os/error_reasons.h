// What each error number means, in the words of a command's message
// ("protocol-editor: PROT_U.DAT: No such file or directory"): fixed English
// texts, the same in every locale, taken from the number alone so that the
// message and the exit status always agree. (strerror would depend on the
// locale, and may allocate.)
#pragma once

#include <cstdint>

namespace errors {

const char* reasonOf(uint16_t errorNumber);

}  // namespace errors
