// errno to the editor's error numbers: the one translation that every Linux
// call of the editor's files goes through, so that a failure has the same
// number whichever part of the editor met it.
#pragma once

#include <cstdint>

namespace os {

uint16_t errorNumberOf(int errnoValue);

}  // namespace os
