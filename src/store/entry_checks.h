// What the commands look at in entries beyond what a list may hold: a
// record's length byte larger than its field's room (a damaged file), and
// entries that a list may hold but the host may misread (warnings).
#pragma once

#include <cstdint>

#include "store/entry_text.h"
#include "store/protocol_entry.h"

namespace store {

// A text of a record whose length byte is larger than its field's room.
struct LongText {
    EntryField field;
    int length;    // the length byte
    int capacity;  // the field's room
};

// The record's long texts in field order, up to three; returns how many.
int findLongTexts(const ProtocolEntry& record, LongText (&found)[3]);

// An entry that the host may take otherwise than its author meant.
struct EntryWarning {
    enum class Kind : uint8_t {
        lowerCaseLetter,  // the dialogue stores a letter in upper case; callers press it so
        repeatedLetter,   // an earlier entry, number `earlier` (from 0), has the same letter
        controlByte,      // `byte` is a control byte, the first of `field`
        noLeadingBlank,   // the command line's first character is no blank: the host puts it straight behind the program's name
    };
    Kind kind;
    EntryField field;
    uint8_t byte;     // the letter, or the control byte
    int16_t earlier;  // of a repeated letter
};

using NoteWarning = void (*)(void* context, int16_t entry, const EntryWarning& warning);

// Calls `note` for each warning of entries [from, count), in their order,
// and for each entry in the order of the kinds above. The entries before
// `from` count as earlier entries of a repeated letter, but are not looked
// at themselves. Letters repeat whatever the case of the letters a to z. A
// length byte larger than its room counts as the whole room.
void findEntryWarnings(const ProtocolEntry* entries, int16_t count, int16_t from, NoteWarning note, void* context);

}  // namespace store
