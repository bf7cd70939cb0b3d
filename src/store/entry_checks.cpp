/*
 * Looks over entries without changing them and hands back findings in two ways. findLongTexts
 * gathers length bytes past their field's room into the caller's array, while findEntryWarnings
 * calls back for each warning and stores nothing. A repeated letter is sought among the entries
 * before it, so the caller passes the whole array and a starting index.
 */
#include "store/entry_checks.h"

namespace store {

using Warning = EntryWarning;

namespace {

template <int Capacity>
void noteLongText(const console::Text<Capacity>& text, EntryField field, LongText (&found)[3], int& count) {
    // A length equal to the capacity is a full text and passes. One call for each text field keeps
    // count within the three places.
    if (text.length > Capacity) found[count++] = {field, text.length, Capacity};
}

template <int Capacity>
int textLength(const console::Text<Capacity>& text) {
    // Keeps reads of chars inside the field when the length byte is too large: 200 in a room of 40
    // counts as 40.
    return text.length < Capacity ? text.length : Capacity;
}

bool isControlByte(uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

uint8_t upperCase(uint8_t letter) { return letter >= 'a' && letter <= 'z' ? static_cast<uint8_t>(letter - 'a' + 'A') : letter; }

// The first control byte of chars[0, count); false when there is none.
bool findControlByte(const uint8_t* chars, int count, uint8_t& byte) {
    for (int i = 0; i < count; ++i) {
        if (isControlByte(chars[i])) {
            byte = chars[i];
            return true;
        }
    }
    return false;
}

template <int Capacity>
void noteControlByte(const console::Text<Capacity>& text, EntryField field, int16_t entry, NoteWarning note,
                     void* context) {
    uint8_t byte = 0;
    if (findControlByte(text.chars, textLength(text), byte)) note(context, entry, {Warning::Kind::controlByte, field, byte, 0});
}

// The entry before `entry` with the same letter, -1 for none.
int16_t earlierWithLetter(const ProtocolEntry* entries, int16_t entry) {
    const uint8_t letter = upperCase(entries[entry].letter);
    for (int16_t i = 0; i < entry; ++i) {
        // The first match wins: of A, b, a, A the last entry names entry 0, not 2.
        if (upperCase(entries[i].letter) == letter) return i;
    }
    return -1;
}

void warnOfEntry(const ProtocolEntry* entries, int16_t entry, NoteWarning note, void* context) {
    const ProtocolEntry& e = entries[entry];
    if (e.letter >= 'a' && e.letter <= 'z') note(context, entry, {Warning::Kind::lowerCaseLetter, EntryField::letter, e.letter, 0});
    const int16_t earlier = earlierWithLetter(entries, entry);
    if (earlier >= 0) note(context, entry, {Warning::Kind::repeatedLetter, EntryField::letter, e.letter, earlier});
    if (isControlByte(e.letter)) note(context, entry, {Warning::Kind::controlByte, EntryField::letter, e.letter, 0});
    noteControlByte(e.description, EntryField::description, entry, note, context);
    noteControlByte(e.programName, EntryField::programName, entry, note, context);
    noteControlByte(e.commandLine, EntryField::commandLine, entry, note, context);
    // An empty command line has no first character to judge, so the length is asked first. A
    // leading TAB brings this warning besides the one for a control byte.
    if (textLength(e.commandLine) > 0 && e.commandLine.chars[0] != ' ') {
        note(context, entry, {Warning::Kind::noLeadingBlank, EntryField::commandLine, e.commandLine.chars[0], 0});
    }
}

}  // namespace

int findLongTexts(const ProtocolEntry& record, LongText (&found)[3]) {
    int count = 0;
    noteLongText(record.description, EntryField::description, found, count);
    noteLongText(record.programName, EntryField::programName, found, count);
    noteLongText(record.commandLine, EntryField::commandLine, found, count);
    return count;
}

void findEntryWarnings(const ProtocolEntry* entries, int16_t count, int16_t from, NoteWarning note, void* context) {
    // A negative start counts as 0.
    for (int16_t entry = from < 0 ? 0 : from; entry < count; ++entry) warnOfEntry(entries, entry, note, context);
}

}  // namespace store
