// What a power cut can leave of a save in place.
//
// The save writes the new content over the old file in one write, cuts the
// file to the new length and flushes it. Until the flush returns, a file
// system (ext4 with ordered data, or a disk that writes its sectors in any
// order) may have put on disk any part of the overwritten bytes and, for a
// file that grows, any size between the old and the new: the old bytes with
// the new size (the growth reading as NUL bytes), a size in between, old and
// new pages mixed. A shrinking file takes its new size in one change of its
// size, before or after its bytes, so it is found at the old size or the
// new one.
//
// The rule holds no assumption about the unit a device writes (a sector, a
// page, a flash block): it is judged byte by byte. It is closed under the
// finishing of the save (the new content written over what was found, the
// file cut to the new length): a cut during the finishing leaves again a
// state that it accepts. A file that differs from both the old and the new
// content at any offset (one rewritten meanwhile to a third content) is
// refused.
#pragma once

#include <cstdint>

namespace store {

// True when `found` is a state that a power cut during a save in place of
// `saved` over `old`, or during the finishing of that save, can leave in the
// file: its size is the old one, the new one, or (for a growing file) one in
// between, and each of its bytes is the old or the new byte at its offset,
// or a NUL byte past the old end.
bool inPlaceSaveCanLeave(const uint8_t* old, int32_t oldLength, const uint8_t* saved, int32_t savedLength,
                         const uint8_t* found, int32_t foundLength);

}  // namespace store
