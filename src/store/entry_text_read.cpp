#include "store/entry_text.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "console/code_page.h"
#include "store/plain_chunks.h"

namespace store {

using namespace console;
using Fault = EntryTextFault;

namespace {

constexpr uint8_t kTab = '\t';
constexpr uint8_t kLineFeed = '\n';
constexpr uint8_t kBackslash = '\\';
constexpr uint8_t kCarriageReturn = '\r';
// --- Reading ----------------------------------------------------------------

constexpr int kEndOfText = -1;

int nextByte(TextSource& source) {
    if (source.next == source.end && !source.refill(source)) return kEndOfText;
    return *source.next++;
}

bool atEndOfText(TextSource& source) { return source.next == source.end && !source.refill(source); }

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

    void keep(uint8_t byte) {
        if (count < capacity) room[count] = byte;
        ++count;
    }
};

// The state of one reading: the source, the line, and the fault if any.
struct TextReading {
    TextSource& source;
    Fault fault;
    int32_t lineBytes;  // of the current line, read a byte at a time

    int nextByte() {
        ++lineBytes;
        return store::nextByte(source);
    }

    bool lineTooLong() const { return lineBytes > kMaxTextLineBytes; }

    bool failLineTooLong() {
        fault.kind = Fault::Kind::lineTooLong;
        return false;
    }

    bool failCharacter(Fault::Kind kind, const FieldReading& field, uint32_t codePoint = 0) {
        fault.kind = kind;
        fault.field = field.field;
        fault.character = field.count + 1;
        fault.codePoint = codePoint;
        return false;
    }
};

// After a backslash: the byte that \t, \\ or \xHH stands for.
bool readEscape(TextReading& reading, FieldReading& field) {
    const int c = reading.nextByte();
    if (c == 't' || c == kBackslash) {
        field.keep(c == 't' ? kTab : kBackslash);
        return true;
    }
    const int high = c == 'x' ? hexValue(reading.nextByte()) : -1;
    const int low = high >= 0 ? hexValue(reading.nextByte()) : -1;
    if (low < 0) return reading.failCharacter(Fault::Kind::badEscape, field);
    field.keep(static_cast<uint8_t>(high * 16 + low));
    return true;
}

// A character of two to four bytes of UTF-8, from its lead byte on.
bool readUtf8Character(TextReading& reading, FieldReading& field, uint8_t lead) {
    uint8_t bytes[4] = {lead};
    const int following = utf8FollowingBytes(lead);
    int count = 1;
    for (; count <= following; ++count) {
        const int c = reading.nextByte();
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

// After a CR: true when it ends the line, with the LF behind it taken
// along; a CR that is the text's last byte ends the line as well.
bool carriageReturnEndsLine(TextSource& source) {
    if (atEndOfText(source)) return true;
    if (*source.next != kLineFeed) return false;
    ++source.next;
    return true;
}

// Reads one field's characters up to the TAB or line end that ends it. Any
// other byte below 128 is a character as it is, control characters
// included (export writes them escaped, but a line can hold them), but for
// a CR: a line may end in CR LF, and a CR anywhere else is refused, since
// it would be lost on the next text tool that takes CR LF for a line end.
FieldEnd readField(TextReading& reading, FieldReading& field) {
    for (;;) {
        if (reading.lineTooLong()) {
            reading.failLineTooLong();
            return FieldEnd::fault;
        }
        const int c = reading.nextByte();
        if (c == kTab) return FieldEnd::tab;
        if (c == kLineFeed || c == kEndOfText) return FieldEnd::lineEnd;
        bool read = true;
        if (c == kCarriageReturn) {
            if (carriageReturnEndsLine(reading.source)) return FieldEnd::lineEnd;
            read = reading.failCharacter(Fault::Kind::loneCarriageReturn, field);
        } else if (c == kBackslash) {
            read = readEscape(reading, field);
        } else if (c >= 0x80) {
            read = readUtf8Character(reading, field, static_cast<uint8_t>(c));
        } else {
            field.keep(static_cast<uint8_t>(c));
        }
        if (!read) return FieldEnd::fault;
    }
}

bool lengthFits(const FieldReading& field) {
    return field.field == EntryField::letter ? field.count == 1 : field.count <= field.capacity;
}

// The fields past the fourth are only counted: the line is refused for
// them, or for its length when it goes on past the bound.
int64_t countFieldsToLineEnd(TextReading& reading) {
    int64_t fields = kEntryFieldCount + 1;
    for (int c = reading.nextByte(); c != kLineFeed && c != kEndOfText; c = reading.nextByte()) {
        if (reading.lineTooLong()) return -1;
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

// What the reading of one line gave.
enum class LineRead : uint8_t { entry, empty, fault };

// Reads one line into `entry`, which holds zeros, a character at a time. A
// line with nothing before its line end is skipped: editors leave such lines
// behind (a last line ended twice), and no entry is lost by it.
LineRead readLine(TextReading& reading, ProtocolEntry& entry) {
    FieldReading fields[kEntryFieldCount] = {
        {EntryField::letter, &entry.letter, 1, 0},
        textField(EntryField::description, entry.description),
        textField(EntryField::programName, entry.programName),
        textField(EntryField::commandLine, entry.commandLine),
    };
    for (int i = 0; i < kEntryFieldCount; ++i) {
        FieldReading& field = fields[i];
        const FieldEnd end = readField(reading, field);
        if (end == FieldEnd::fault) return LineRead::fault;
        if (end == FieldEnd::lineEnd && i == 0 && field.count == 0) return LineRead::empty;
        // A line that ends early is refused for that, whatever its fields
        // hold: a line of blanks is "1 field".
        const bool last = i == kEntryFieldCount - 1;
        if (end == FieldEnd::lineEnd && !last) {
            failFieldCount(reading, i + 1);
            return LineRead::fault;
        }
        if (!lengthFits(field)) {
            reading.fault.kind = Fault::Kind::length;
            reading.fault.field = field.field;
            reading.fault.count = field.count;
            return LineRead::fault;
        }
        if (end == FieldEnd::tab && last) {
            const int64_t fieldCount = countFieldsToLineEnd(reading);
            if (fieldCount < 0) reading.failLineTooLong();
            else failFieldCount(reading, fieldCount);
            return LineRead::fault;
        }
    }
    entry.description.length = static_cast<uint8_t>(fields[1].count);
    entry.programName.length = static_cast<uint8_t>(fields[2].count);
    entry.commandLine.length = static_cast<uint8_t>(fields[3].count);
    return LineRead::entry;
}

// --- Plain lines, a chunk at a time ----------------------------------------

// The longest line of plain characters whose fields fit, LF included.
constexpr int kLongestPlainLine = 1 + kDescriptionCapacity + kProgramNameCapacity + kCommandLineCapacity + 4;
// How far past a line's start a plain line's reading looks: whole blocks
// of 64 bytes over the longest line. The texts are copied in whole chunks,
// which reach no further.
constexpr int kPlainLineReach = (kLongestPlainLine + 63) / 64 * 64;
static_assert(1 + 1 + kDescriptionCapacity + 1 + kProgramNameCapacity + 1 + 64 <= kPlainLineReach);
static_assert(kLongestPlainLine + 1 <= kPlainLineReach, "the LF of a longest line ended by CR LF is in reach");

// The places of the first four field breaks of the line: in a line that
// suits readPlainLineAt, its three TABs and its LF.
[[gnu::always_inline]] inline bool findFieldEnds(const uint8_t* line, int (&ends)[kEntryFieldCount]) {
    int found = 0;
    for (int at = 0; at < kPlainLineReach; at += 64) {
        for (uint64_t bits = fieldBreakBitsOf64(line + at); bits != 0; bits &= bits - 1) {
            ends[found++] = at + std::countr_zero(bits);
            if (found == kEntryFieldCount) return true;
        }
    }
    return false;
}

// Copies a text's plain characters in the whole chunks that cover its room;
// the room past them holds zeros. The chunks reach past the room: the texts
// are copied in field order, so each text's copy puts right what the one
// before it wrote there.
template <int Capacity>
void copyPlainText(console::Text<Capacity>& text, const uint8_t* chars, int length) {
    copyChunksUpTo<(Capacity + kChunkBytes - 1) / kChunkBytes>(text.chars, chars, length);
    text.length = static_cast<uint8_t>(length);
}

// Reads the line at `line` into `entry` when it holds nothing but
// characters that stand as they are, in fields that fit: nearly every line,
// read a chunk at a time. Returns the line's length with its LF, or 0 for
// any other line, which readLine then takes a character at a time.
// `line` has kPlainLineReach bytes that may be read, `available` of them the
// text's. The texts' chunks reach up to kChunkBytes past the entry, which
// must have that much room behind it.
[[gnu::always_inline]] inline int readPlainLineAt(const uint8_t* line, ptrdiff_t available, ProtocolEntry& entry) {
    int ends[kEntryFieldCount];  // the places of the TABs and the LF
    if (!findFieldEnds(line, ends) || ends[3] >= available) return 0;
    if (line[ends[0]] != kTab || line[ends[1]] != kTab || line[ends[2]] != kTab) return 0;
    // A line ended by CR LF: the LF lies within the reach, past the CR.
    const bool crLf = line[ends[3]] == kCarriageReturn && ends[3] + 1 < available && line[ends[3] + 1] == kLineFeed;
    if (line[ends[3]] != kLineFeed && !crLf) return 0;
    const int descriptionLength = ends[1] - ends[0] - 1;
    const int programNameLength = ends[2] - ends[1] - 1;
    const int commandLineLength = ends[3] - ends[2] - 1;
    if (ends[0] != 1 || descriptionLength > kDescriptionCapacity || programNameLength > kProgramNameCapacity ||
        commandLineLength > kCommandLineCapacity) {
        return 0;
    }
    entry.letter = line[0];
    copyPlainText(entry.description, line + ends[0] + 1, descriptionLength);
    copyPlainText(entry.programName, line + ends[1] + 1, programNameLength);
    copyPlainText(entry.commandLine, line + ends[2] + 1, commandLineLength);
    return ends[3] + (crLf ? 2 : 1);
}

// An entry with room behind it for the chunks of a plain line.
struct PaddedEntry {
    ProtocolEntry entry;
    uint8_t padding[kChunkBytes];
};

// Reads a line that the loop of readEntryText did not take into `slot`: one
// for the list's last slot, which has no room behind it for the chunks; one
// near the end of the current piece, looked at in a copy with room behind
// it; or one that must be read a character at a time.
LineRead readOtherLine(TextReading& reading, ProtocolEntry& slot) {
    TextSource& source = reading.source;
    const ptrdiff_t available = source.end - source.next;
    PaddedEntry padded;
    int length = 0;
    if (available >= kPlainLineReach) {
        length = readPlainLineAt(source.next, available, padded.entry);
    } else {
        uint8_t rest[kPlainLineReach] = {};
        memcpy(rest, source.next, static_cast<size_t>(available));
        length = readPlainLineAt(rest, available, padded.entry);
    }
    if (length > 0) {
        slot = padded.entry;
        source.next += length;
        return LineRead::entry;
    }
    slot = ProtocolEntry{};
    reading.lineBytes = 0;
    return readLine(reading, slot);
}

// --- The start of the text ---------------------------------------------------

// The text as it comes, with its first bytes (up to three) taken ahead to
// look for a byte-order mark: those of them that belong to the text come
// first, then the rest of the piece they were taken from, then the pieces
// that follow.
struct HeadedSource : TextSource {
    TextSource* text;
    uint8_t head[3];
    const uint8_t* restNext;  // of the piece the head was taken from
    const uint8_t* restEnd;
    bool restGiven;
};

bool nextHeadedPiece(TextSource& source) {
    HeadedSource& headed = static_cast<HeadedSource&>(source);
    if (!headed.restGiven) {
        headed.restGiven = true;
        if (headed.restNext != headed.restEnd) {
            headed.next = headed.restNext;
            headed.end = headed.restEnd;
            return true;
        }
    }
    if (!headed.text->refill(*headed.text)) return false;
    headed.next = headed.text->next;
    headed.end = headed.text->end;
    return true;
}

// UTF-8's byte-order mark, U+FEFF, in the first three bytes. (memcmp would
// cost the dynamic linker a symbol lookup, more than the comparison.)
bool isByteOrderMark(const uint8_t* bytes) { return bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF; }

// True when the first two bytes say UTF-16: its byte-order mark in either
// order, or an ASCII character with a NUL beside it. No text of entries
// begins so (a first line begins with its letter, then a TAB).
bool looksLikeUtf16(const uint8_t* head, int count) {
    if (count < 2) return false;
    if ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF)) return true;
    const bool littleEndian = head[0] != 0 && head[0] < 0x80 && head[1] == 0;
    const bool bigEndian = head[0] == 0 && head[1] != 0 && head[1] < 0x80 && head[1] != kTab;
    return littleEndian || bigEndian;
}

// Takes the text's first bytes into `headed`, a byte-order mark of UTF-8
// left out. False when the text is UTF-16.
bool startText(TextSource& source, HeadedSource& headed) {
    int count = 0;
    while (count < 3 && !atEndOfText(source)) headed.head[count++] = *source.next++;
    if (looksLikeUtf16(headed.head, count)) return false;
    const bool marked = count == 3 && isByteOrderMark(headed.head);
    headed.next = headed.head + (marked ? 3 : 0);
    headed.end = headed.head + count;
    headed.refill = nextHeadedPiece;
    headed.text = &source;
    headed.restNext = source.next;
    headed.restEnd = source.end;
    headed.restGiven = false;
    return true;
}

// A line past the list's last entry: an empty one is skipped as ever, any
// other is one line too many, whatever it holds.
LineRead readLineOfAFullList(TextReading& reading) {
    ProtocolEntry spare;
    const int32_t line = reading.fault.line;
    if (readOtherLine(reading, spare) == LineRead::empty) return LineRead::empty;
    reading.fault = {};  // nothing of the line's own fault, if it has one
    reading.fault.kind = Fault::Kind::tooManyLines;
    reading.fault.line = line;
    return LineRead::fault;
}

// The lines of the text, after its start, behind the list's entries.
EntryTextFault readLines(TextSource& source, ProtocolList& list, EntryLines* lines) {
    TextReading reading{source, {}, 0};
    for (int32_t line = 1; !atEndOfText(source); ++line) {
        reading.fault.line = line;
        if (list.count == kListCapacity) {
            if (readLineOfAFullList(reading) == LineRead::fault) return reading.fault;
            continue;
        }
        ProtocolEntry& slot = list.entries[list.count];
        // A plain line for a slot with another behind it, read in place.
        const ptrdiff_t available = source.end - source.next;
        const bool roomBehind = list.count < kListCapacity - 1;
        const int length = roomBehind && available >= kPlainLineReach ? readPlainLineAt(source.next, available, slot) : 0;
        LineRead read = LineRead::entry;
        if (length > 0) {
            source.next += length;
        } else {
            read = readOtherLine(reading, slot);
        }
        if (read == LineRead::fault) return reading.fault;
        if (read == LineRead::empty) continue;
        if (lines != nullptr) lines->of[list.count] = line;
        ++list.count;
    }
    return {};
}

EntryTextFault utf16Fault() {
    EntryTextFault fault{};
    fault.kind = Fault::Kind::utf16;
    fault.line = 1;
    return fault;
}

}  // namespace

EntryTextFault readEntryText(TextSource& source, ProtocolList& list, EntryLines* lines) {
    list.count = 0;
    return appendEntryText(source, list, lines);
}

EntryTextFault appendEntryText(TextSource& source, ProtocolList& list, EntryLines* lines) {
    if (atEndOfText(source)) return {};
    // Nearly always the first piece holds the start whole: it is looked at
    // in place, and the lines are read from the pieces as they come.
    if (source.end - source.next >= 3) {
        if (looksLikeUtf16(source.next, 3)) return utf16Fault();
        if (isByteOrderMark(source.next)) source.next += 3;
        return readLines(source, list, lines);
    }
    HeadedSource headed{};
    if (!startText(source, headed)) return utf16Fault();
    return readLines(headed, list, lines);
}

bool looksLikeProtocolRecord(const uint8_t* bytes, int length) {
    if (length < static_cast<int>(sizeof(ProtocolEntry))) return false;
    ProtocolEntry record;
    memcpy(&record, bytes, sizeof record);
    // A letter is a key that callers press; the rest must fit.
    if (record.letter < 0x20 || record.letter == 0x7F || record.description.length > kDescriptionCapacity ||
        record.programName.length > kProgramNameCapacity || record.commandLine.length > kCommandLineCapacity) {
        return false;
    }
    for (int i = 1; i < static_cast<int>(sizeof record); ++i) {
        const uint8_t byte = bytes[i];
        if ((byte < 0x20 && byte != kTab && byte != kLineFeed && byte != kCarriageReturn) || byte == 0x7F) return true;
    }
    return false;
}

}  // namespace store
