// The one shape in which the Linux layer hands back what a call did.
#pragma once

#include <cstdint>

namespace os {

// A call's value (bytes moved, a descriptor, a length) and its error number,
// 0 when it succeeded.
struct Result {
    int32_t value;
    uint16_t error;
};

constexpr int kNoFile = -1;

}  // namespace os
