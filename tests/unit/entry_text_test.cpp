// Entries as lines of text: how export writes them and how import reads
// them back, in process.
#include "store/entry_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "support/case_name.h"

using namespace store;
using Fault = EntryTextFault;

namespace {

using cases::operator<<;

// The length goes along with the characters, so a text may hold NUL bytes.
template <int Capacity>
void setText(console::Text<Capacity>& text, const std::string& chars) {
    console::assignText(text, reinterpret_cast<const uint8_t*>(chars.data()), static_cast<int>(chars.size()));
}

// The entry starts zeroed, so the bytes past each text are zero. The tests that compare entries
// with memcmp rely on this: leftover bytes behind a short text would count as a difference.
ProtocolEntry entryOf(char letter, const std::string& description, const std::string& programName,
                      const std::string& commandLine) {
    ProtocolEntry entry{};
    entry.letter = static_cast<uint8_t>(letter);
    setText(entry.description, description);
    setText(entry.programName, programName);
    setText(entry.commandLine, commandLine);
    return entry;
}

std::string lineOf(const ProtocolEntry& entry) {
    // The formatter returns the number of bytes it wrote, and the string is built from exactly
    // that many; no terminating NUL is needed.
    uint8_t line[kEntryLineRoom];
    return std::string(reinterpret_cast<const char*>(line), static_cast<size_t>(formatEntryLine(entry, line)));
}

// A text handed over in pieces of `pieceSize` bytes (all at once for 0),
// as standard input may come.
struct PieceSource : TextSource {
    // The text is borrowed, so it must outlive the source. `at` is the offset of the first byte
    // not yet handed over.
    const std::string* text;
    size_t at;
    size_t pieceSize;
};

// Reached through the function pointer in TextSource; the cast holds because the sources built
// here are all PieceSource. At the end it returns false and leaves `next` and `end` alone. With 7
// bytes and a piece size of 3 it hands over 3, 3 and 1 bytes, the last cut down by the minimum
// below.
bool nextPiece(TextSource& source) {
    PieceSource& pieces = static_cast<PieceSource&>(source);
    if (pieces.at == pieces.text->size()) return false;
    const size_t size = pieces.pieceSize == 0 ? pieces.text->size() : pieces.pieceSize;
    const size_t taken = std::min(size, pieces.text->size() - pieces.at);
    pieces.next = reinterpret_cast<const uint8_t*>(pieces.text->data()) + pieces.at;
    pieces.end = pieces.next + taken;
    pieces.at += taken;
    return true;
}

struct Reading {
    std::unique_ptr<ProtocolList> list = std::make_unique<ProtocolList>();
    Fault fault{};
};

// Reads the text into a fresh list. Filling the list with 0xA5 first means that the reader itself
// has to set the count and write the zeros behind each text; a list that came zeroed would hide it
// if the reader did not.
Reading readText(const std::string& text, size_t pieceSize = 0) {
    PieceSource source{{nullptr, nullptr, nextPiece}, &text, 0, pieceSize};
    Reading reading;
    memset(reading.list.get(), 0xA5, sizeof(ProtocolList));  // what a list held before
    reading.fault = readEntryText(source, *reading.list);
    return reading;
}

// Compares raw bytes, so the unused room behind each text counts as well. Slots past `count` are
// left out, since a read list still holds its old bytes there.
bool sameEntries(const ProtocolList& a, const ProtocolList& b) {
    return a.count == b.count && memcmp(a.entries, b.entries, sizeof(ProtocolEntry) * static_cast<size_t>(a.count)) == 0;
}

// The field is compared only for the kinds that concern one field; for a wrong field count, too
// many lines, a line too long or UTF-16 it is ignored. The numbers are compared for each kind, so
// an expected fault must hold 0 in those that do not apply.
bool sameFault(const Fault& a, const Fault& b) {
    return a.kind == b.kind && a.line == b.line && (a.kind == Fault::Kind::none || a.kind == Fault::Kind::fieldCount ||
                                                    a.kind == Fault::Kind::tooManyLines || a.kind == Fault::Kind::lineTooLong ||
                                                    a.kind == Fault::Kind::utf16 || a.field == b.field) &&
           a.count == b.count && a.character == b.character && a.codePoint == b.codePoint;
}

std::string repeated(char c, size_t count) { return std::string(count, c); }

std::string times(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

// --- Writing ------------------------------------------------------------------

struct FormatCase {
    const char* name;
    ProtocolEntry entry;
    std::string line;
};

// Tabs and backslashes get short escapes, other control bytes and 0x7F become \xHH with lower-case
// digits, and bytes from 128 up are written as UTF-8 glyphs: 0x82 becomes C3 A9. The last case
// puts an escape directly behind 16 plain characters and another behind 32, so that plain runs of
// those lengths must end at the right place.
const FormatCase kFormatCases[] = {
    {"PlainEntry", entryOf('Z', "DSZ External Zmodem", "DSZ.COM", " port %1 speed %2 sz %3"),
     "Z\tDSZ External Zmodem\tDSZ.COM\t port %1 speed %2 sz %3\n"},
    {"EmptyTexts", entryOf('x', "", "", ""), "x\t\t\t\n"},
    {"TabAndBackslash", entryOf('\t', "a\tb", "c\\d", "\\\\"), "\\t\ta\\tb\tc\\\\d\t\\\\\\\\\n"},
    {"ControlBytesAndDelete", entryOf('\0', std::string("\x01\x1f", 2), "\x7f", "\r\n"),
     "\\x00\t\\x01\\x1f\t\\x7f\t\\x0d\\x0a\n"},
    {"UpperHalfAsGlyphs", entryOf('\x82', "\xc4\xc4", "\x81", "\xff"),
     "\xc3\xa9\t\xe2\x94\x80\xe2\x94\x80\t\xc3\xbc\t\xc2\xa0\n"},
    {"WholeRooms", entryOf('a', repeated('d', 30), repeated('p', 12), repeated('c', 60)),
     "a\t" + repeated('d', 30) + "\t" + repeated('p', 12) + "\t" + repeated('c', 60) + "\n"},
    {"EscapeBehindAWholeChunk", entryOf('b', "0123456789abcdef\\ghij", "", "0123456789abcdef0123456789abcdef\x01"),
     "b\t0123456789abcdef\\\\ghij\t\t0123456789abcdef0123456789abcdef\\x01\n"},
};

class EntryLine : public testing::TestWithParam<FormatCase> {};

TEST_P(EntryLine, IsWrittenAsExpected) {
    const std::string line = lineOf(GetParam().entry);
    EXPECT_EQ(line, GetParam().line);
    EXPECT_LE(line.size(), static_cast<size_t>(kMaxEntryLineBytes));
}

INSTANTIATE_TEST_SUITE_P(EntryText, EntryLine, testing::ValuesIn(kFormatCases), CaseName());

// A length byte larger than its room counts as the whole room, as the
// dialogue's load takes it; the bytes behind the room are not written.
TEST(EntryText, LengthBytePastTheRoomWritesTheWholeRoom) {
    // The lengths are spoiled only after the rooms are full, so the expected line is that of an
    // untouched entry. 13 and 61 are one past their rooms: taken literally, a 13th character of
    // the program name would be the length byte of the command line.
    ProtocolEntry entry = entryOf('L', repeated('d', 30), repeated('p', 12), repeated('c', 60));
    entry.description.length = 255;
    entry.programName.length = 13;
    entry.commandLine.length = 61;
    EXPECT_EQ(lineOf(entry), "L\t" + repeated('d', 30) + "\t" + repeated('p', 12) + "\t" + repeated('c', 60) + "\n");
}

// The longest line there is: every character written as \xHH.
TEST(EntryText, EveryCharacterEscapedFitsTheLongestLine) {
    // The letter and rooms of 30, 12 and 60 make 103 characters. At four bytes each that is 412,
    // and three tabs and a line feed bring the line to 416 bytes. Equality is asked for, not just
    // an upper bound, so the constant has to change together with a room or an escape.
    const std::string controls(60, '\x01');
    const std::string line = lineOf(entryOf('\x02', controls.substr(0, 30), controls.substr(0, 12), controls));
    EXPECT_EQ(line.size(), static_cast<size_t>(kMaxEntryLineBytes));
}

// --- Reading: what is refused ----------------------------------------------------

std::string lines(int count) { return times("Z\tDSZ External Zmodem\tDSZ.COM\t port %1 speed %2 sz %3\n", count); }

// `text` is read into a fresh list and must give exactly `fault`. The line in the fault counts
// from 1 and includes empty lines, which is why the number of entries read cannot always be
// derived from it.
struct FaultCase {
    const char* name;
    std::string text;
    Fault fault;
    int16_t entriesBefore = -1;  // the entries read before the fault; -1: one for each line before it
};

// The field given here is only a filler, because sameFault does not compare it for this kind.
Fault fieldCount(int32_t line, int64_t fields) { return {Fault::Kind::fieldCount, line, EntryField::letter, fields, 0, 0}; }
// `count` is the full number of characters found, not the number that fitted: a description of
// 1000 is reported as 1000.
Fault length(int32_t line, EntryField field, int64_t count) { return {Fault::Kind::length, line, field, count, 0, 0}; }
// `character` counts from 1 within its field, and an escape or a glyph counts as one. In "b"
// followed by the euro sign the fault is at character 2, with code point 0x20AC. The code point
// stays 0 for the other kinds.
Fault atCharacter(Fault::Kind kind, int32_t line, EntryField field, int64_t character, uint32_t codePoint = 0) {
    return {kind, line, field, 0, character, codePoint};
}

constexpr auto kEscape = Fault::Kind::badEscape;
constexpr auto kUtf8 = Fault::Kind::badUtf8;
constexpr auto kNotInCodePage = Fault::Kind::notInCodePage;
constexpr auto kLoneCr = Fault::Kind::loneCarriageReturn;
constexpr auto kLetter = EntryField::letter;
constexpr auto kDescription = EntryField::description;
constexpr auto kProgramName = EntryField::programName;
constexpr auto kCommandLine = EntryField::commandLine;

// The cases also fix which of two faults wins. "ZZ" alone on a line is a wrong field count, but
// behind a full list it is one line too many. A line holding one tab is refused for its empty
// letter, not for having two fields. Six bytes before 1018 characters make 1024, which is still
// read and refused for the command line; one more byte makes the line too long. A description of
// 1020 ends within that bound, so its length is named although the line runs to 1025 bytes.
const FaultCase kFaultCases[] = {
    {"TwoFields", "Z\tdesc\n", fieldCount(1, 2)},
    {"TwoFieldsOfWhichOneIsLong", "Z\t" + repeated('d', 31) + "\n", fieldCount(1, 2)},
    {"ThreeFieldsAtTheEndOfTheText", "Z\tdesc\tDSZ.COM", fieldCount(1, 3)},
    {"LineOfBlanksAfterAGoodOne", lines(1) + "  \n", fieldCount(2, 1)},
    {"LineOfATabAlone", lines(1) + "\t\n", length(2, kLetter, 0)},
    {"FaultBehindEmptyLines", "\n\r\n" + lines(1) + "\nZ\tdesc\n", fieldCount(5, 2), 1},
    {"HundredAndTwentyFirstEntryBehindEmptyLines", "\n" + lines(60) + "\n\n" + lines(60) + "\r\n" + lines(1),
     {Fault::Kind::tooManyLines, 125, kLetter, 0, 0, 0}, 120},
    {"FaultyLineBehindAFullList", lines(120) + "\n" + "ZZ\n", {Fault::Kind::tooManyLines, 122, kLetter, 0, 0, 0}, 120},
    {"SixFields", "Z\ta\tb\tc\td\te\n", fieldCount(1, 6)},
    {"FiveFieldsOnTheThirdLine", lines(2) + "Z\ta\tb\tc\t\n", fieldCount(3, 5)},
    {"NoLetter", "\ta\tb\tc\n", length(1, kLetter, 0)},
    {"TwoLetters", "ZZ\ta\tb\tc\n", length(1, kLetter, 2)},
    {"DescriptionOf31", "Z\t" + repeated('d', 31) + "\tb\tc\n", length(1, kDescription, 31)},
    {"ProgramNameOf13", "Z\ta\t" + repeated('p', 13) + "\tc\n", length(1, kProgramName, 13)},
    {"CommandLineOf61", "Z\ta\tb\t" + repeated('c', 61) + "\n", length(1, kCommandLine, 61)},
    {"LongDescriptionCountedWhole", "Z\t" + repeated('d', 1000) + "\tb\tc\n", length(1, kDescription, 1000)},
    {"EscapesCountOneCharacterEach", "Z\t" + times("\\xc4", 31) + "\tb\tc\n", length(1, kDescription, 31)},
    {"GlyphsCountOneCharacterEach", "Z\ta\tb\t" + times("\xe2\x94\x80", 61) + "\n", length(1, kCommandLine, 61)},
    {"UnknownEscape", "\\q\ta\tb\tc\n", atCharacter(kEscape, 1, kLetter, 1)},
    {"UpperCaseT", "Z\t\\T\tb\tc\n", atCharacter(kEscape, 1, kDescription, 1)},
    {"UpperCaseX", "Z\t\\X41\tb\tc\n", atCharacter(kEscape, 1, kDescription, 1)},
    {"OneHexDigit", "Z\tab\\x4\tb\tc\n", atCharacter(kEscape, 1, kDescription, 3)},
    {"NoHexDigit", "Z\ta\tb\\xg0\tc\n", atCharacter(kEscape, 1, kProgramName, 2)},
    {"BackslashBeforeTheLineFeed", "Z\ta\tb\tc\\\n", atCharacter(kEscape, 1, kCommandLine, 2)},
    {"BackslashEndsTheText", "Z\ta\tb\tc\\", atCharacter(kEscape, 1, kCommandLine, 2)},
    {"EscapeFaultBeforeTheLetterIsLong", "Z\\q\ta\tb\tc\n", atCharacter(kEscape, 1, kLetter, 2)},
    {"StrayContinuationByte", "Z\t\x80\tb\tc\n", atCharacter(kUtf8, 1, kDescription, 1)},
    {"CharacterCutByATab", "Z\tab\xc3\tb\tc\n", atCharacter(kUtf8, 1, kDescription, 3)},
    {"CharacterCutByTheEnd", "Z\ta\tb\t\xe2\x94", atCharacter(kUtf8, 1, kCommandLine, 1)},
    {"OverlongSlash", "Z\t\xc0\xaf\tb\tc\n", atCharacter(kUtf8, 1, kDescription, 1)},
    {"Surrogate", "Z\t\xed\xa0\x80\tb\tc\n", atCharacter(kUtf8, 1, kDescription, 1)},
    {"PastTheLastCodePoint", "Z\t\xf4\x90\x80\x80\tb\tc\n", atCharacter(kUtf8, 1, kDescription, 1)},
    {"ByteThatBeginsNothing", "\xff\ta\tb\tc\n", atCharacter(kUtf8, 1, kLetter, 1)},
    {"EuroSign", "Z\tb\xe2\x82\xac\tb\tc\n", atCharacter(kNotInCodePage, 1, kDescription, 2, 0x20AC)},
    {"SmileyIsNotByteOne", "Z\ta\t\xe2\x98\xba\tc\n", atCharacter(kNotInCodePage, 1, kProgramName, 1, 0x263A)},
    {"FourByteCharacter", "Z\ta\tb\tx\xf0\x9f\x98\x80\n", atCharacter(kNotInCodePage, 1, kCommandLine, 2, 0x1F600)},
    {"FaultOnTheThirdLine", lines(2) + "Z\t" + repeated('d', 31) + "\tb\tc\n", length(3, kDescription, 31)},
    {"HundredAndTwentyFirstLine", lines(121), {Fault::Kind::tooManyLines, 121, kLetter, 0, 0, 0}},
    {"FaultBeforeTheHundredAndTwentyFirstLine", lines(119) + "ZZ\ta\tb\tc\n" + lines(5), length(120, kLetter, 2)},
    {"CrInTheLetter", "\r\t\t\t\n", atCharacter(kLoneCr, 1, kLetter, 1)},
    {"CrInTheDescription", "Z\tab\rc\tb\tc\n", atCharacter(kLoneCr, 1, kDescription, 3)},
    {"CrBeforeATab", "Z\ta\tb\r\tc\n", atCharacter(kLoneCr, 1, kProgramName, 2)},
    {"TwoCrsBeforeTheLineFeed", "Z\ta\tb\tc\r\r\n", atCharacter(kLoneCr, 1, kCommandLine, 2)},
    {"CrInAPlainLineAfterAGoodOne", lines(1) + "Z\ta\tb\tc\rd\n" + lines(1), atCharacter(kLoneCr, 2, kCommandLine, 2)},
    {"LineOfTheBoundIsRead", "Z\ta\tb\t" + repeated('c', 1018) + "\n", length(1, kCommandLine, 1018)},
    {"LineOneByteLongerThanTheBound", "Z\ta\tb\t" + repeated('c', 1019) + "\n", {Fault::Kind::lineTooLong, 1, kLetter, 0, 0, 0}},
    {"FieldThatEndsWithinTheBound", "Z\t" + repeated('d', 1020) + "\tb\t\n", length(1, kDescription, 1020)},
    {"LinePastTheBound", lines(2) + repeated('x', 1025) + "\n", {Fault::Kind::lineTooLong, 3, kLetter, 0, 0, 0}},
    {"EndlessFields", "Z\ta\tb\tc" + repeated('\t', 5000), {Fault::Kind::lineTooLong, 1, kLetter, 0, 0, 0}},
    {"Utf16LittleEndianMark", "\xff\xfe" "Z", {Fault::Kind::utf16, 1, kLetter, 0, 0, 0}},
    {"Utf16BigEndianMark", "\xfe\xff", {Fault::Kind::utf16, 1, kLetter, 0, 0, 0}},
    {"Utf16LittleEndianUnmarked", std::string("Z\0\t\0", 4), {Fault::Kind::utf16, 1, kLetter, 0, 0, 0}},
    {"Utf16BigEndianUnmarked", std::string("\0Z\0\t", 4), {Fault::Kind::utf16, 1, kLetter, 0, 0, 0}},
};

class RefusedText : public testing::TestWithParam<FaultCase> {};

// The first fault is named, whether the text comes whole or a byte at a time.
TEST_P(RefusedText, NamesItsFirstFault) {
    // Single bytes split each multi-byte glyph, escape, CR LF pair and byte order mark across
    // calls, so the reader has to carry its state from one piece to the next. Pieces of 3 place
    // the cuts differently.
    for (const size_t pieceSize : {size_t{0}, size_t{1}, size_t{3}}) {
        const Reading reading = readText(GetParam().text, pieceSize);
        const Fault& want = GetParam().fault;
        const Fault& got = reading.fault;
        // A plain equality check would not do, as sameFault ignores fields that do not matter; the
        // message therefore spells out what was read.
        EXPECT_TRUE(sameFault(got, want)) << "pieces of " << pieceSize << ": kind " << int(got.kind) << " line "
                                          << got.line << " field " << int(got.field) << " count " << got.count
                                          << " character " << got.character << " code point " << got.codePoint;
        const int16_t before = GetParam().entriesBefore >= 0 ? GetParam().entriesBefore : static_cast<int16_t>(want.line - 1);
        EXPECT_EQ(reading.list->count, before) << "the lines before the fault are read";
    }
}

INSTANTIATE_TEST_SUITE_P(EntryText, RefusedText, testing::ValuesIn(kFaultCases), CaseName());

// --- Reading: what is taken --------------------------------------------------------

struct AcceptedCase {
    const char* name;
    std::string text;
    std::vector<ProtocolEntry> entries;
};

// A text without entries is no fault, whether it is empty, a lone byte order mark or nothing but
// empty lines. A single CR as the last byte counts as a line end, so "\r" at the end of the text
// is one more empty line. The NUL letter needs an explicit length of 8, because a string built
// from the literal alone would stop at its first byte; followed directly by a tab, it is not taken
// for UTF-16.
const AcceptedCase kAcceptedCases[] = {
    {"EmptyText", "", {}},
    {"LastLineWithoutItsLineFeed", "Z\tDSZ External Zmodem\tDSZ.COM\t port %1 speed %2 sz %3",
     {entryOf('Z', "DSZ External Zmodem", "DSZ.COM", " port %1 speed %2 sz %3")}},
    {"EmptyTexts", "x\t\t\t\n", {entryOf('x', "", "", "")}},
    {"EmptyTextsAtTheEnd", "x\t\t\t", {entryOf('x', "", "", "")}},
    {"HexEscapesInEitherCase", "\\x00\t\\xC4\\xc4\\x5c\t\\t\\\\\t\\x7F\n",
     {entryOf('\0', "\xc4\xc4\\", "\t\\", "\x7f")}},
    {"GlyphsAsTheirBytes", "\xc3\xa9\t\xe2\x94\x80\xc3\xbc\t\xc2\xa0\t\xce\xb1\n", {entryOf('\x82', "\xc4\x81", "\xff", "\xe0")}},
    {"ControlCharactersAsTheyAre", "\x01\ta\ab\t\x7f\t\x1b[0m\n", {entryOf('\x01', "a\ab", "\x7f", "\x1b[0m")}},
    {"CrLfLineEnds", "A\tone\tA.COM\t %1\r\nB\ttwo\tB.COM\t %2\r\n",
     {entryOf('A', "one", "A.COM", " %1"), entryOf('B', "two", "B.COM", " %2")}},
    {"CrAsTheLastByte", "A\tone\tA.COM\t %1\r", {entryOf('A', "one", "A.COM", " %1")}},
    {"CrLfAfterWholeRooms", "a\t" + repeated('d', 30) + "\t" + repeated('p', 12) + "\t" + repeated('c', 60) + "\r\n",
     {entryOf('a', repeated('d', 30), repeated('p', 12), repeated('c', 60))}},
    {"EscapedCr", "A\ta\\x0db\t\t\n", {entryOf('A', "a\rb", "", "")}},
    {"ByteOrderMark", "\xef\xbb\xbf" "A\tone\tA.COM\t %1\n", {entryOf('A', "one", "A.COM", " %1")}},
    {"ByteOrderMarkAlone", "\xef\xbb\xbf", {}},
    {"NulLetter", std::string("\0\ta\tb\tc\n", 8), {entryOf('\0', "a", "b", "c")}},
    {"WholeRooms", "a\t" + repeated('d', 30) + "\t" + repeated('p', 12) + "\t" + repeated('c', 60) + "\n",
     {entryOf('a', repeated('d', 30), repeated('p', 12), repeated('c', 60))}},
    {"WholeRoomsOfEscapes", "a\t" + times("\\x01", 30) + "\t\t" + times("\\\\", 60) + "\n",
     {entryOf('a', repeated('\x01', 30), "", repeated('\\', 60))}},
    {"TwoLines", "A\tone\tA.COM\t %1\nB\ttwo\tB.COM\t %2\n",
     {entryOf('A', "one", "A.COM", " %1"), entryOf('B', "two", "B.COM", " %2")}},
    {"EmptyLinesAreSkipped", "\nA\tone\tA.COM\t %1\n\r\n\nB\ttwo\tB.COM\t %2\n\n\r",
     {entryOf('A', "one", "A.COM", " %1"), entryOf('B', "two", "B.COM", " %2")}},
    {"EmptyLinesAlone", "\n\r\n\n", {}},
    {"ByteOrderMarkAndAnEmptyLine", "\xef\xbb\xbf\r\n", {}},
    {"EmptyLinesBehindAFullList", lines(120) + "\n\r\n\n",
     std::vector<ProtocolEntry>(120, entryOf('Z', "DSZ External Zmodem", "DSZ.COM", " port %1 speed %2 sz %3"))},
};

class AcceptedText : public testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedText, GivesItsEntriesWithZerosPastEachText) {
    for (const size_t pieceSize : {size_t{0}, size_t{1}, size_t{5}}) {
        const Reading reading = readText(GetParam().text, pieceSize);
        // These two checks stop the test on failure, since the loop below indexes the list by the
        // expected number of entries.
        ASSERT_EQ(reading.fault.kind, Fault::Kind::none) << "pieces of " << pieceSize << ": line " << reading.fault.line;
        ASSERT_EQ(reading.list->count, static_cast<int16_t>(GetParam().entries.size()));
        for (size_t i = 0; i < GetParam().entries.size(); ++i) {
            // The whole entry is compared, including the room behind each text. The expected side
            // is zero there and the list began as 0xA5, so this passes only if the reader cleared
            // the rest.
            EXPECT_EQ(memcmp(&reading.list->entries[i], &GetParam().entries[i], sizeof(ProtocolEntry)), 0)
                << "entry " << i + 1 << ", pieces of " << pieceSize;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EntryText, AcceptedText, testing::ValuesIn(kAcceptedCases), CaseName());

// --- Both ways ---------------------------------------------------------------------

// Lists whose fields, taken together, hold every byte value, each field
// with every length from 0 to its room; the letters begin at `firstLetter`.
std::unique_ptr<ProtocolList> everyByteList(int firstLetter) {
    auto list = std::make_unique<ProtocolList>();
    // The fill below writes only the used part of each text; the rest has to be zero, as in a list
    // that was read, or sameEntries would report a difference.
    memset(list.get(), 0, sizeof(ProtocolList));
    list->count = kListCapacity;
    for (int i = 0; i < kListCapacity; ++i) {
        ProtocolEntry& entry = list->entries[i];
        // The 120 letters run upwards from `firstLetter`; a start above 136 would pass 255 and
        // wrap round to 0.
        entry.letter = static_cast<uint8_t>(firstLetter + i);
        auto fill = [i](auto& text, int capacity, int salt) {
            // The remainder runs from 0 to the capacity inclusive. The largest cycle is the 61
            // lengths of the command line, and 120 entries go through it completely.
            text.length = static_cast<uint8_t>(i % (capacity + 1));
            // For entry 2 the command line has length 2 and begins at 2 * 60 + 170 = 290, which
            // wraps to 34; the next character is 7 higher, 41. The values therefore include
            // control bytes, tabs, backslashes and upper-half bytes, which take different paths
            // through the writer.
            for (int k = 0; k < text.length; ++k) text.chars[k] = static_cast<uint8_t>((i * capacity + k * 7 + salt) % 256);
        };
        fill(entry.description, kDescriptionCapacity, 0);
        fill(entry.programName, kProgramNameCapacity, 85);
        fill(entry.commandLine, kCommandLineCapacity, 170);
    }
    return list;
}

std::string textOf(const ProtocolList& list) {
    std::string text;
    for (int16_t i = 0; i < list.count; ++i) text += lineOf(list.entries[i]);
    return text;
}

struct LetterCase {
    const char* name;
    int firstLetter;  // of everyByteList
};

// The three runs of 120 letters cover 0 to 119, 120 to 239 and 136 to 255, so together they
// include each byte value. No single list could, having only 120 entries.
const LetterCase kFirstLetters[] = {{"LettersFrom0", 0}, {"LettersFrom120", 120}, {"LettersFrom136", 136}};

// The text is read in pieces of this size (0: in one piece).
struct PieceCase {
    const char* name;
    size_t pieceSize;
};

const PieceCase kPieceSizes[] = {{"InOnePiece", 0},  {"InPiecesOf1", 1},     {"InPiecesOf2", 2},
                                 {"InPiecesOf7", 7}, {"InPiecesOf16", 16},   {"InPiecesOf100", 100},
                                 {"InPiecesOf4096", 4096}};

// Each start letter is combined with each piece size, which makes 21 tests.
class EveryByteValue : public testing::TestWithParam<std::tuple<LetterCase, PieceCase>> {};

// What is written reads back as the entries it came from, in one piece or
// in pieces of any size, with the letters of every byte value.
TEST_P(EveryByteValue, InEveryFieldGoesBothWays) {
    const auto& [letters, pieces] = GetParam();
    const auto list = everyByteList(letters.firstLetter);
    const std::string text = textOf(*list);
    const Reading reading = readText(text, pieces.pieceSize);
    // The line number in the message leads straight to the entry: the text has no empty lines, so
    // line n is entry n.
    ASSERT_EQ(reading.fault.kind, Fault::Kind::none) << "line " << reading.fault.line;
    EXPECT_TRUE(sameEntries(*reading.list, *list));
}

INSTANTIATE_TEST_SUITE_P(EntryText, EveryByteValue,
                         testing::Combine(testing::ValuesIn(kFirstLetters), testing::ValuesIn(kPieceSizes)),
                         CaseName());

class WholeRooms : public testing::TestWithParam<PieceCase> {};

// Full rooms of plain characters in all 120 slots, the last included, which
// has no slot behind it: read in place and in copies alike.
TEST_P(WholeRooms, InAllHundredAndTwentySlotsGoBothWays) {
    auto list = std::make_unique<ProtocolList>();
    memset(list.get(), 0, sizeof(ProtocolList));
    list->count = kListCapacity;
    for (int i = 0; i < kListCapacity; ++i) {
        // Neighbouring entries differ in letter, description and command line, so a text stored in
        // the wrong slot shows up. The letters run from "!" to "z" and then start again; entry 59
        // gets the backslash, the one letter here that is written as an escape.
        list->entries[i] = entryOf(static_cast<char>('!' + i % 90), repeated(static_cast<char>('a' + i % 26), 30),
                                   repeated('P', 12), repeated(static_cast<char>('0' + i % 10), 60));
    }
    const std::string text = textOf(*list);
    const Reading reading = readText(text, GetParam().pieceSize);
    ASSERT_EQ(reading.fault.kind, Fault::Kind::none);
    EXPECT_TRUE(sameEntries(*reading.list, *list));
}

// A line here is 107 bytes, or 108 for the backslash entry. Pieces of 127 first cut 20 bytes into
// the second line, then 40 bytes into the third, so the cut moves through the fields and many
// texts arrive in two parts. The sizes 128 and 129 shift it by a byte or two more per piece.
INSTANTIATE_TEST_SUITE_P(EntryText, WholeRooms,
                         testing::Values(PieceCase{"InOnePiece", 0}, PieceCase{"InPiecesOf127", 127},
                                         PieceCase{"InPiecesOf128", 128}, PieceCase{"InPiecesOf129", 129}),
                         CaseName());

// --- Lines, appending, and a protocol file as text ------------------------------

// Each entry's line is its line in the text, empty lines counted, in one
// piece or a byte at a time.
TEST(EntryText, NotesTheLineOfEachEntry) {
    const std::string text = "\n" + lines(1) + "\r\n\n" + lines(2) + "\n";
    for (const size_t pieceSize : {size_t{0}, size_t{1}}) {
        PieceSource source{{nullptr, nullptr, nextPiece}, &text, 0, pieceSize};
        auto list = std::make_unique<ProtocolList>();
        EntryLines numbers{};
        // The third argument is optional; when it is given, the line of entry i is stored at index
        // i.
        ASSERT_EQ(readEntryText(source, *list, &numbers).kind, Fault::Kind::none);
        ASSERT_EQ(list->count, 3);
        EXPECT_EQ(numbers.of[0], 2);
        EXPECT_EQ(numbers.of[1], 5);
        EXPECT_EQ(numbers.of[2], 6);
    }
}

// Appended entries go behind those the list holds, their lines counted
// from the text's first; a line past the 120th entry is one too many.
struct AppendCase {
    const char* name;
    int16_t held;
    std::string text;
    Fault::Kind kind;
    int32_t line;   // of the fault
    int16_t count;  // entries afterwards
};

const AppendCase kAppendCases[] = {
    {"BehindTheEntries", 3, "\n" + lines(2), Fault::Kind::none, 0, 5},
    {"UpToTheLast", 118, lines(2) + "\n", Fault::Kind::none, 0, 120},
    {"OnePastTheLast", 119, lines(1) + "\n" + lines(1), Fault::Kind::tooManyLines, 3, 120},
    {"ToAFullList", 120, "\n" + lines(1), Fault::Kind::tooManyLines, 2, 120},
    {"EmptyLinesToAFullList", 120, "\n\r\n", Fault::Kind::none, 0, 120},
    {"FaultCountsTheTextsLines", 5, lines(1) + "Z\tdesc\n", Fault::Kind::fieldCount, 2, 6},
};

class AppendedText : public testing::TestWithParam<AppendCase> {};

TEST_P(AppendedText, GoesBehindTheEntriesHeld) {
    const AppendCase& c = GetParam();
    auto list = std::make_unique<ProtocolList>();
    memset(list.get(), 0, sizeof(ProtocolList));
    list->count = c.held;
    for (int16_t i = 0; i < c.held; ++i) list->entries[i] = entryOf('A', "held", "HELD.COM", " h");
    // Each case holds at least three entries, so the first slot is a real one. The copy is taken
    // before appending, to show afterwards that the slot was not overwritten.
    const ProtocolEntry heldEntry = list->entries[0];
    PieceSource source{{nullptr, nullptr, nextPiece}, &c.text, 0, 0};
    const Fault fault = appendEntryText(source, *list);
    EXPECT_EQ(fault.kind, c.kind);
    // Where no fault is expected, the line in the case is only a filler and is not compared.
    if (c.kind != Fault::Kind::none) {
        EXPECT_EQ(fault.line, c.line);
    }
    ASSERT_EQ(list->count, c.count);
    EXPECT_EQ(memcmp(&list->entries[0], &heldEntry, sizeof heldEntry), 0) << "the entries held stay";
    // Without a new entry there is nothing to look at, and with a full list index 120 would lie
    // past the last slot. The first entry line in each of these texts is the standard one, so the
    // first appended entry must format back to it.
    if (c.count > c.held) {
        EXPECT_EQ(lineOf(list->entries[c.held]), lines(1));
    }
}

INSTANTIATE_TEST_SUITE_P(EntryText, AppendedText, testing::ValuesIn(kAppendCases), CaseName());

// What a refused text's first bytes look like: a protocol file's record,
// or text (however faulty) and the bytes of no record.
struct RecordShapeCase {
    const char* name;
    std::string bytes;
    bool record;
};

// The record is the entry's memory as it stands: the letter at 0, the description's length byte at
// 1, the program name's at 32 and the command line's at 45. With rooms of 30, 12 and 60 characters
// that makes 106 bytes.
std::string recordBytes(const ProtocolEntry& entry) { return std::string(reinterpret_cast<const char*>(&entry), sizeof entry); }

// Works on its own copy, so one good record can serve as the base of several spoiled ones.
std::string withByte(std::string bytes, size_t at, char byte) {
    bytes[at] = byte;
    return bytes;
}

// Has to stand before the table below, which reads it while it is being initialised; objects in
// one source file are initialised in the order of their definitions.
const ProtocolEntry kDefaultEntry = entryOf('Z', "DSZ External Zmodem", "DSZ.COM", " port %1 speed %2 sz %3");

// The spoiled records each differ from a good one in a single respect: a length one past its room,
// a control letter, or 105 bytes instead of 106. The last case is text of exactly 106 bytes. The
// tab at offset 1 would pass as a description length of 9, but offset 32 holds "p", which is 112
// and far more than the 12 a program name can have.
const RecordShapeCase kRecordShapes[] = {
    {"DefaultRecord", recordBytes(kDefaultEntry), true},
    {"RecordOfWholeRooms", recordBytes(entryOf('A', repeated('d', 30), repeated('p', 12), repeated('c', 60))), true},
    {"RecordCutShort", recordBytes(kDefaultEntry).substr(0, 105), false},
    {"LongDescription", withByte(recordBytes(kDefaultEntry), 1, 31), false},
    {"LongProgramName", withByte(recordBytes(kDefaultEntry), 32, 13), false},
    {"LongCommandLine", withByte(recordBytes(kDefaultEntry), 45, 61), false},
    {"ControlLetter", withByte(recordBytes(kDefaultEntry), 0, '\0'), false},
    {"Zeros", std::string(106, '\0'), false},
    {"TextLines", lines(3), false},
    {"TextWithTabsForLengthBytes", "Z\t" + repeated('d', 29) + "\t" + repeated('p', 12) + "\t" + repeated('c', 60) + "\n", false},
};

class RecordShape : public testing::TestWithParam<RecordShapeCase> {};

TEST_P(RecordShape, IsToldFromText) {
    const std::string& bytes = GetParam().bytes;
    EXPECT_EQ(looksLikeProtocolRecord(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size())),
              GetParam().record);
}

INSTANTIATE_TEST_SUITE_P(EntryText, RecordShape, testing::ValuesIn(kRecordShapes), CaseName());

}  // namespace
