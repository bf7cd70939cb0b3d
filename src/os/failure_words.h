// The system's own words for a failure, for the commands' messages.
//
// Several causes share one error number (EACCES and EPERM are both 5 on
// Linux), so the system layer keeps, for each number, the words of the
// latest failure that gave it: the system's own words for the failed call,
// or the layer's own words for one of its limits ("Is a FIFO").
#pragma once

#include <cstdint>

namespace os {

// The words of the latest failure that gave `errorNumber`; nullptr when no
// failure of the system layer has given it words of its own, or the last
// one gave it none.
const char* latestFailureWords(uint16_t errorNumber);

}  // namespace os
