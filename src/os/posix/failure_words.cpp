#include "os/failure_words.h"

#include "os/posix/internal.h"

namespace os {
namespace {

// The latest failure's words for each number; nullptr for the general ones.
const char* latestWords[256];

}  // namespace

const char* latestFailureWords(uint16_t errorNumber) { return errorNumber < 256 ? latestWords[errorNumber] : nullptr; }

namespace internal {

void noteReason(uint16_t errorNumber, const char* words) {
    if (errorNumber < 256) latestWords[errorNumber] = words;
}

uint16_t failWith(uint16_t errorNumber, const char* words) {
    noteReason(errorNumber, words);
    return errorNumber;
}

}  // namespace internal
}  // namespace os
