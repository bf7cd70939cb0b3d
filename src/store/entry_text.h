// Protocol entries as lines of text, for ordinary text tools (sed, sort,
// awk, diff, version control): one line per entry in list order, four
// fields separated by one TAB and ended by LF:
//
//     letter TAB description TAB program name TAB command line LF
//
// Each field holds its characters exactly as stored, in UTF-8 (bytes 128 to
// 255 as their code page 437 glyphs, the terminal's table). What a line
// cannot hold plainly is escaped: TAB as \t, backslash as \\, any other byte
// below 32 and byte 127 as \xHH.
#pragma once

#include <cstdint>

#include "store/protocol_entry.h"

namespace store {

// The most bytes one entry takes as a line: every character as \xHH, the
// three TABs and the LF.
constexpr int kMaxEntryLineBytes = 4 * (1 + kDescriptionCapacity + kProgramNameCapacity + kCommandLineCapacity) + 4;

// The room a line needs while it is written: plain text goes a chunk of 16
// bytes at a time, and the last chunk may reach past the line's end.
constexpr int kEntryLineRoom = kMaxEntryLineBytes + 16;

// Writes `entry` as one line, LF included, into `line` (room for
// kEntryLineRoom) and returns its length. A length byte larger than its
// field's room counts as the whole room, as the load takes it.
int formatEntryLine(const ProtocolEntry& entry, uint8_t* line);

// Writes one byte of a field as a line holds it (at most 4 bytes) and
// returns their count.
int formatEntryByte(uint8_t byte, uint8_t* out);

// --- Reading the text back --------------------------------------------------

enum class EntryField : uint8_t { letter, description, programName, commandLine };

constexpr int kEntryFieldCount = 4;

// The first fault of a text, where a reader stops. Line, field and the
// place of a character count from 1.
struct EntryTextFault {
    enum class Kind : uint8_t {
        none,
        fieldCount,     // `count` fields in the line, not 4
        tooManyLines,   // a line past the list's 120 entries
        length,         // `count` characters in the field: the letter takes 1, a text at most its room
        badEscape,      // a backslash not followed by t, \ or x and two hexadecimal digits
        badUtf8,        // bytes that are no character of UTF-8
        notInCodePage,  // `codePoint` is no character of code page 437
        loneCarriageReturn,  // a CR that is not part of a line end (CR LF, or the text's last byte)
        lineTooLong,    // the line goes on past kMaxTextLineBytes
        utf16,          // the text is UTF-16 (by its byte-order mark, or NULs between ASCII)
    };
    Kind kind;
    int32_t line;
    EntryField field;
    int64_t count;
    int64_t character;  // the place of the faulty character in its field
    uint32_t codePoint;
};

// The text being read, one piece at a time.
struct TextSource {
    const uint8_t* next;  // the bytes of the current piece not yet read
    const uint8_t* end;
    // Makes [next, end) the next piece, of one byte at least; false when the
    // text has ended. (A source of more state derives from this one.)
    bool (*refill)(TextSource& source);
};

// The most bytes a line may hold before its line end: far above the longest
// line that fits (every character escaped), so that a text without line
// ends (a device that never ends, a binary file) is refused after a few
// bytes instead of being read for ever.
constexpr int kMaxTextLineBytes = 1024;

// The text's line of each entry read, counted from 1, empty lines included:
// of[i] is the line of list.entries[i].
struct EntryLines {
    int32_t of[kListCapacity];
};

// Reads a whole text into `list`, at most 120 entries; a last line without
// its LF counts as a line. A line may end in CR LF as well (a text edited on
// Windows), and a CR that is the text's last byte ends its last line. An
// empty line is skipped, but counted in the lines' numbers. A UTF-8
// byte-order mark at the start is skipped. Every field's room past its
// length holds zeros. On a fault the reading stops there, and the list holds
// the entries before. A text of no entries (nothing, the mark alone, empty
// lines alone) gives an empty list and no fault. With `lines`, each entry's
// line is noted there.
EntryTextFault readEntryText(TextSource& source, ProtocolList& list, EntryLines* lines = nullptr);

// As readEntryText, with the text's entries put behind those that the list
// holds already; a line that would be the 121st entry is tooManyLines.
EntryTextFault appendEntryText(TextSource& source, ProtocolList& list, EntryLines* lines = nullptr);

// True when the first bytes of a text (`length` of them) have the shape of a
// protocol file's first record rather than of a line: a letter that can be
// typed, length bytes that fit their fields, and a control byte that no
// text line holds (a NUL of a record's room, a length byte). Only worth asking of a text that was
// refused, to say why.
bool looksLikeProtocolRecord(const uint8_t* bytes, int length);

}  // namespace store
