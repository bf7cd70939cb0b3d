/*
 * Turns an entry into one line of UTF-8 text and reads such lines back into a list. A line is four
 * fields parted by TABs and ended by LF, so those two bytes and the backslash are written inside a
 * field as escapes. Reading pulls bytes from a source that is refilled piece by piece;
 * readEntryText takes lines, readLine their fields, readField the characters. The first fault ends
 * the reading and travels up through the shared TextReading, with its place in the text.
 */
#include "store/entry_text.h"

#include <cstring>

#include "console/code_page.h"

namespace store {

using namespace console;
using Fault = EntryTextFault;

namespace {

constexpr uint8_t kTab = '\t';
constexpr uint8_t kLineFeed = '\n';
constexpr uint8_t kBackslash = '\\';
constexpr char kHexDigits[] = "0123456789abcdef";

// --- Writing ----------------------------------------------------------------

// A byte that a line holds as it is: printable ASCII, backslash excepted.
bool standsAsItIs(uint8_t byte) { return byte >= 0x20 && byte < 0x7F && byte != kBackslash; }

// Two bytes for TAB and backslash, four for others: 0x1B becomes \x1b, and LF becomes \x0a, so it
// cannot end the line early.
uint8_t* appendEscaped(uint8_t byte, uint8_t* out) {
    *out++ = kBackslash;
    if (byte == kTab || byte == kBackslash) {
        *out++ = byte == kTab ? 't' : kBackslash;
        return out;
    }
    *out++ = 'x';
    *out++ = static_cast<uint8_t>(kHexDigits[byte >> 4]);
    *out++ = static_cast<uint8_t>(kHexDigits[byte & 0x0F]);
    return out;
}

// Checks no room: the caller's buffer must allow for four bytes where a character is escaped.
uint8_t* appendChars(const uint8_t* chars, int count, uint8_t* out) {
    for (int i = 0; i < count; ++i) {
        const uint8_t byte = chars[i];
        if (standsAsItIs(byte)) {
            *out++ = byte;
        } else if (byte >= 0x80) {
            out += encodeUtf8(&byte, 1, out);
        } else {
            out = appendEscaped(byte, out);
        }
    }
    return out;
}

template <int Capacity>
uint8_t* appendText(const console::Text<Capacity>& text, uint8_t* out) {
    return appendChars(text.chars, text.length < Capacity ? text.length : Capacity, out);
}

// --- Reading ----------------------------------------------------------------

constexpr int kEndOfText = -1;

int nextByte(TextSource& source) {
    // The source is refilled only once its piece is used up, and a refill that succeeds must bring
    // at least one byte. After a last line without LF it is asked again, so it must be able to
    // answer false more than once.
    if (source.next == source.end && !source.refill(source)) return kEndOfText;
    return *source.next++;
}

// Looks ahead without taking a byte, though it may refill the source.
bool atEndOfText(TextSource& source) { return source.next == source.end && !source.refill(source); }

// The bytes that a field takes as they are, one character each: ASCII but
// for TAB, LF and backslash. Looked up in a table, since every byte of the
// text passes here.
struct PlainBytes {
    bool plain[256];
    constexpr PlainBytes() : plain() {
        // Bytes from 0x80 up stay false and go through the UTF-8 path. Control bytes other than
        // TAB and LF count as plain here, so a CR before the LF is kept as a character of the
        // field.
        for (int byte = 0; byte < 0x80; ++byte) plain[byte] = byte != kTab && byte != kLineFeed && byte != kBackslash;
    }
};
constexpr PlainBytes kPlainBytes;

const uint8_t* endOfPlainRun(const uint8_t* next, const uint8_t* end) {
    while (next != end && kPlainBytes.plain[*next]) ++next;
    return next;
}

int hexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A field being read: where its characters go and how many have come.
struct FieldReading {
    EntryField field;
    uint8_t* room;
    int capacity;
    int64_t count;  // characters so far, also past the room (they are not kept)

    // Counting goes on past the room so that lengthFits sees the true length and the fault can
    // report it.
    void keep(uint8_t byte) {
        if (count < capacity) room[count] = byte;
        ++count;
    }
    void keepRun(const uint8_t* bytes, int64_t length) {
        // Copies only what still fits: with a capacity of 40, 38 characters kept and a run of 5,
        // two bytes are copied and count becomes 43. The test before it keeps the remaining room
        // from going negative.
        if (count < capacity) memcpy(room + count, bytes, static_cast<size_t>(length < capacity - count ? length : capacity - count));
        count += length;
    }
};

// The state of one reading: the source, the line, and the fault if any.
struct TextReading {
    TextSource& source;
    Fault fault;

    bool failCharacter(Fault::Kind kind, const FieldReading& field, uint32_t codePoint = 0) {
        fault.kind = kind;
        fault.field = field.field;
        // The failing character has not been kept yet, so its place, counted from 1, is one past
        // count. An escape or a UTF-8 sequence before it counts as one character.
        fault.character = field.count + 1;
        fault.codePoint = codePoint;
        return false;
    }
};

// After a backslash: the byte that \t, \\ or \xHH stands for.
bool readEscape(TextReading& reading, FieldReading& field) {
    const int c = nextByte(reading.source);
    if (c == 't' || c == kBackslash) {
        field.keep(c == 't' ? kTab : kBackslash);
        return true;
    }
    // Each digit is read only if what came before it was right, so a fault stops at the first
    // wrong byte. \x41 gives 4 * 16 + 1 = 65; the end of the text yields -1 and fails like a wrong
    // digit.
    const int high = c == 'x' ? hexValue(nextByte(reading.source)) : -1;
    const int low = high >= 0 ? hexValue(nextByte(reading.source)) : -1;
    if (low < 0) return reading.failCharacter(Fault::Kind::badEscape, field);
    field.keep(static_cast<uint8_t>(high * 16 + low));
    return true;
}

// A character of two to four bytes of UTF-8, from its lead byte on.
bool readUtf8Character(TextReading& reading, FieldReading& field, uint8_t lead) {
    uint8_t bytes[4] = {lead};
    const int following = utf8FollowingBytes(lead);
    int count = 1;
    // Stops early at the end of the text, so count is the number of bytes really read, lead
    // included. A negative following skips the loop and is refused below.
    for (; count <= following; ++count) {
        const int c = nextByte(reading.source);
        if (c == kEndOfText) break;
        bytes[count] = static_cast<uint8_t>(c);
    }
    uint32_t codePoint = 0;
    if (following < 0 || !decodeUtf8Character(bytes, count, codePoint)) {
        return reading.failCharacter(Fault::Kind::badUtf8, field);
    }
    uint8_t byte = 0;
    if (!findCodePageByte(codePoint, byte)) return reading.failCharacter(Fault::Kind::notInCodePage, field, codePoint);
    field.keep(byte);
    return true;
}

enum class FieldEnd : uint8_t { tab, lineEnd, fault };

// Reads one field's characters up to the TAB or line end that ends it.
FieldEnd readField(TextReading& reading, FieldReading& field) {
    TextSource& source = reading.source;
    for (;;) {
        // Takes a whole run in one copy, up to a special byte or the end of the piece. With pieces
        // "ab" and "cd", the run is ab, nextByte refills and returns c, and the next round takes
        // d.
        const uint8_t* runEnd = endOfPlainRun(source.next, source.end);
        field.keepRun(source.next, runEnd - source.next);
        source.next = runEnd;
        const int c = nextByte(source);
        if (c == kTab) return FieldEnd::tab;
        if (c == kLineFeed || c == kEndOfText) return FieldEnd::lineEnd;
        bool read = true;
        if (c == kBackslash) {
            read = readEscape(reading, field);
        } else if (c >= 0x80) {
            read = readUtf8Character(reading, field, static_cast<uint8_t>(c));
        } else {
            field.keep(static_cast<uint8_t>(c));  // the first byte of the next piece
        }
        if (!read) return FieldEnd::fault;
    }
}

bool lengthFits(const FieldReading& field) {
    // The letter must be exactly one character; the texts may be empty or fill their room.
    return field.field == EntryField::letter ? field.count == 1 : field.count <= field.capacity;
}

// The fields past the fourth are only counted: the line is refused for them.
int64_t countFieldsToLineEnd(TextSource& source) {
    // Starts at five because the TAB after the fourth field, already read, has opened another.
    int64_t fields = kEntryFieldCount + 1;
    for (int c = nextByte(source); c != kLineFeed && c != kEndOfText; c = nextByte(source)) {
        if (c == kTab) ++fields;
    }
    return fields;
}

bool failFieldCount(TextReading& reading, int64_t fields) {
    reading.fault.kind = Fault::Kind::fieldCount;
    reading.fault.count = fields;
    return false;
}

template <int Capacity>
FieldReading textField(EntryField field, console::Text<Capacity>& text) {
    return {field, text.chars, Capacity, 0};
}

// Reads one line into `entry`, which holds zeros.
bool readLine(TextReading& reading, ProtocolEntry& entry) {
    // The order is that of the columns in the line, and the lengths set at the end rely on it by
    // index.
    FieldReading fields[kEntryFieldCount] = {
        {EntryField::letter, &entry.letter, 1, 0},
        textField(EntryField::description, entry.description),
        textField(EntryField::programName, entry.programName),
        textField(EntryField::commandLine, entry.commandLine),
    };
    for (int i = 0; i < kEntryFieldCount; ++i) {
        FieldReading& field = fields[i];
        const FieldEnd end = readField(reading, field);
        if (end == FieldEnd::fault) return false;
        // Judged before the number of fields, so an empty line is refused for its letter's length
        // 0, not for having one field.
        if (!lengthFits(field)) {
            reading.fault.kind = Fault::Kind::length;
            reading.fault.field = field.field;
            reading.fault.count = field.count;
            return false;
        }
        const bool last = i == kEntryFieldCount - 1;
        if (end == FieldEnd::lineEnd && !last) return failFieldCount(reading, i + 1);
        if (end == FieldEnd::tab && last) return failFieldCount(reading, countFieldsToLineEnd(reading.source));
    }
    // Set only once the whole line has passed; lengthFits has held each count to its field's
    // capacity.
    entry.description.length = static_cast<uint8_t>(fields[1].count);
    entry.programName.length = static_cast<uint8_t>(fields[2].count);
    entry.commandLine.length = static_cast<uint8_t>(fields[3].count);
    return true;
}

}  // namespace

int formatEntryLine(const ProtocolEntry& entry, uint8_t* line) {
    // The letter goes through the same path as a text, so a TAB as letter is escaped too.
    uint8_t* out = appendChars(&entry.letter, 1, line);
    *out++ = kTab;
    out = appendText(entry.description, out);
    *out++ = kTab;
    out = appendText(entry.programName, out);
    *out++ = kTab;
    out = appendText(entry.commandLine, out);
    *out++ = kLineFeed;
    return static_cast<int>(out - line);
}

// On a fault the list keeps the complete lines before it, and count covers just those.
EntryTextFault readEntryText(TextSource& source, ProtocolList& list) {
    TextReading reading{source, {}};
    list.count = 0;
    // Asked before each line, so a final LF starts no empty line, and an empty text gives an empty
    // list without a fault.
    for (int32_t line = 1; !atEndOfText(source); ++line) {
        reading.fault.line = line;
        // Reached only when more text follows, so exactly kListCapacity lines are accepted.
        if (list.count == kListCapacity) {
            reading.fault.kind = Fault::Kind::tooManyLines;
            return reading.fault;
        }
        ProtocolEntry& entry = list.entries[list.count];
        // Clears what the list held before, so no old bytes remain behind a shorter text.
        memset(&entry, 0, sizeof entry);
        if (!readLine(reading, entry)) return reading.fault;
        ++list.count;
    }
    // A fresh value, since reading.fault still carries the last line's number.
    return {};
}

}  // namespace store
