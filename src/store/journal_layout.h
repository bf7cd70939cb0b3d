// The layout of the journal of a save in place (in_place_journal.cpp
// describes it field by field), shared by the code that writes and reads
// journals and by the rule that tells what a cut write of one can leave
// (leftover_states.h).
#pragma once

#include <cstdint>
#include <cstring>

#include "store/protocol_entry.h"

namespace store::journal_layout {

// The content a journal holds, new or old: a list's records, 120 at the most.
constexpr int32_t kRecordLength = kEntryBytes;
constexpr int32_t kMaxContent = kMaxListBytes;

constexpr char kMagic[8] = {'P', 'R', 'O', 'T', 'J', 'N', 'L', '1'};
constexpr int32_t kNewLengthAt = 8;
constexpr int32_t kOldLengthAt = 12;
constexpr int32_t kNewChecksumAt = 16;
constexpr int32_t kOldChecksumAt = 24;
constexpr int32_t kHeaderChecksumAt = 32;
constexpr int32_t kHeaderSize = 40;

// 64-bit FNV-1a.
inline uint64_t checksumOf(const uint8_t* bytes, int32_t length) {
    uint64_t sum = 14695981039346656037ULL;
    for (int32_t i = 0; i < length; ++i) {
        sum ^= bytes[i];
        sum *= 1099511628211ULL;
    }
    return sum;
}

// Little-endian fields.
inline void put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
inline void put64(uint8_t* at, uint64_t value) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
inline uint32_t get32(const uint8_t* at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | at[i];
    return value;
}
inline uint64_t get64(const uint8_t* at) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | at[i];
    return value;
}

// True when the `length` bytes at `journal` begin with a whole header: the
// magic, and its checksum over the fields before it.
inline bool headerIsWhole(const uint8_t* journal, int32_t length) {
    return length >= kHeaderSize && memcmp(journal, kMagic, sizeof kMagic) == 0 &&
           get64(journal + kHeaderChecksumAt) == checksumOf(journal, kHeaderChecksumAt);
}

}  // namespace store::journal_layout
