// What a kill or a power cut can leave of the files that the editor writes
// beside a list before it puts them to use: the journal of a save in place,
// and the new list of a save beside the file made under a temporary name.
// The next editor removes such a file as its own; a file of the same name
// that holds anything else was made by someone else and is left alone.
//
// Each of them is written while no one else knows it, and until its flush
// returns a power cut may leave of it any size from nothing to the end of
// what was written, and each byte the one written or NUL (a block or sector
// not yet on disk, or a size that reached the disk before the bytes); a kill
// leaves the start of it. As the rule of the list's own states
// (in_place_states.h), it is judged byte by byte, without an assumption about
// the unit a device writes.
#pragma once

#include <cstdint>

namespace store {

// True when `found` is what the writing of a journal can leave: no longer
// than a journal can be; each byte of the magic that is not NUL, the magic's;
// where the header is whole, a size within the lengths it gives and the new
// content's records plausible; where it is not, every record after it
// plausible (the new content and the old one start on the same phase of
// 106 bytes). A record is plausible when each of its length bytes that the
// file holds is within its text's room: a NUL byte always is.
bool journalWriteCanLeave(const uint8_t* found, int32_t length);

// True when `found` is what the writing of a new list can leave: at most a
// list's worth of records, the last one perhaps cut short, each of them
// plausible.
bool newListWriteCanLeave(const uint8_t* found, int32_t length);

}  // namespace store
