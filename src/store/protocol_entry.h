// A protocol entry and the list of them, laid out byte for byte as the
// host's protocol files hold them.
#pragma once

#include <cstdint>

#include "console/text.h"

namespace store {

// The room of each text of an entry, in characters.
constexpr int kDescriptionCapacity = 30;
constexpr int kProgramNameCapacity = 12;
constexpr int kCommandLineCapacity = 60;

// One external protocol: 106 bytes, the same in memory and in the file.
struct ProtocolEntry {
    uint8_t letter;            // the key the caller presses; any byte
    console::Text<kDescriptionCapacity> description;      // the sysop's name for the protocol
    console::Text<kProgramNameCapacity> programName;      // the transfer program's file name, e.g. DSZ.COM
    console::Text<kCommandLineCapacity> commandLine;      // its parameters, "%1" port, "%2" speed, "%3" file
};

static_assert(sizeof(ProtocolEntry) == 106, "a protocol record is 106 bytes");
static_assert(alignof(ProtocolEntry) == 1, "no gap anywhere in a record");

constexpr int16_t kListCapacity = 120;

// A list as the file holds it: its records one after another, nothing else.
constexpr int32_t kEntryBytes = static_cast<int32_t>(sizeof(ProtocolEntry));
constexpr int32_t kMaxListBytes = kListCapacity * kEntryBytes;

struct ProtocolList {
    ProtocolEntry entries[kListCapacity];  // entry number n lives in entries[n - 1]
    int16_t count;                         // entries in use, 0 to 120
};

inline ProtocolEntry& entryNumber(ProtocolList& list, int16_t number) { return list.entries[number - 1]; }

// The entry of a newly made default file: DSZ's Zmodem.
ProtocolEntry defaultProtocolEntry();

}  // namespace store
