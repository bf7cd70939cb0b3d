/*
 * Tests the found length first, then compares byte by byte, stopping at the first byte that
 * neither content explains.
 */
#include "store/in_place_states.h"

namespace store {
namespace {

bool sizeCanBeLeft(int32_t oldLength, int32_t savedLength, int32_t foundLength) {
    if (foundLength == oldLength || foundLength == savedLength) return true;
    // With 106 old and 318 saved bytes, a found length of 200 passes; with 318 old and 106 saved
    // it is refused, as a shrinking file has no sizes between.
    return savedLength > oldLength && foundLength > oldLength && foundLength < savedLength;
}

bool byteCanBeLeft(const uint8_t* old, int32_t oldLength, const uint8_t* saved, int32_t savedLength, int32_t at,
                   uint8_t byte) {
    if (at < savedLength && byte == saved[at]) return true;
    return at < oldLength ? byte == old[at] : byte == 0;
}

}  // namespace

bool inPlaceSaveCanLeave(const uint8_t* old, int32_t oldLength, const uint8_t* saved, int32_t savedLength,
                         const uint8_t* found, int32_t foundLength) {
    if (!sizeCanBeLeft(oldLength, savedLength, foundLength)) return false;
    for (int32_t at = 0; at < foundLength; ++at) {
        if (!byteCanBeLeft(old, oldLength, saved, savedLength, at, found[at])) return false;
    }
    return true;
}

}  // namespace store
