// One character of UTF-8 at a time, strictly, and the code page 437 byte of
// a character: what import reads its text with.
#include <gtest/gtest.h>

#include <string>

#include "console/code_page.h"
#include "support/case_name.h"

using namespace console;

namespace {

using cases::operator<<;

struct CharacterCase {
    const char* name;
    // A std::string and not a plain pointer, so that the row with a zero byte keeps its length of
    // 1.
    std::string bytes;
    bool wellFormed;
    uint32_t codePoint;  // when well formed
};

// The ill-formed rows sit just past the limits. C0 AF would give 0x2F, which fits in one byte; ED
// A0 80 would give 0xD800, the first surrogate; F4 90 80 80 would give 0x110000, one past the last
// code point.
const CharacterCase kCharacterCases[] = {
    {"Ascii", "A", true, 0x41},
    {"Nul", std::string(1, '\0'), true, 0},
    {"TwoBytes", "\xc3\xa9", true, 0xE9},
    {"ThreeBytes", "\xe2\x94\x80", true, 0x2500},
    {"FourBytes", "\xf0\x9f\x98\x80", true, 0x1F600},
    {"LastCodePoint", "\xf4\x8f\xbf\xbf", true, 0x10FFFF},
    {"StrayContinuation", "\x80", false, 0},
    {"LeadAlone", "\xc3", false, 0},
    {"ThreeOfFour", "\xf0\x9f\x98", false, 0},
    {"OneByteTooMany", "\xc3\xa9\x80", false, 0},
    {"TwoAsciiBytes", "AB", false, 0},
    {"OverlongTwoBytes", "\xc0\xaf", false, 0},
    {"OverlongThreeBytes", "\xe0\x80\xaf", false, 0},
    {"Surrogate", "\xed\xa0\x80", false, 0},
    {"PastTheLastCodePoint", "\xf4\x90\x80\x80", false, 0},
    {"NoContinuation", "\xe2\x41\x80", false, 0},
    {"NothingBeginsWithFF", "\xff", false, 0},
    {"Nothing", "", false, 0},
};

class Utf8Character : public testing::TestWithParam<CharacterCase> {};

TEST_P(Utf8Character, IsDecodedOnlyWhenWellFormed) {
    const CharacterCase& c = GetParam();
    uint32_t codePoint = 0;
    const bool decoded =
        decodeUtf8Character(reinterpret_cast<const uint8_t*>(c.bytes.data()), static_cast<int>(c.bytes.size()), codePoint);
    // The bytes must be exactly one character: a complete one with anything behind it, such as
    // "AB", is refused just like one cut short.
    EXPECT_EQ(decoded, c.wellFormed);
    if (c.wellFormed) {
        EXPECT_EQ(codePoint, c.codePoint);
        // The lead byte alone tells how many bytes follow, so a reader knows how much to fetch
        // before it decodes: 0xE2 gives 2, and ASCII gives 0.
        EXPECT_EQ(utf8FollowingBytes(static_cast<uint8_t>(c.bytes[0])), static_cast<int>(c.bytes.size()) - 1);
    }
}

INSTANTIATE_TEST_SUITE_P(CodePage437, Utf8Character, testing::ValuesIn(kCharacterCases), CaseName());

struct ByteCase {
    const char* name;
    uint8_t byte;
};

class ContinuationOrUnusedLead : public testing::TestWithParam<ByteCase> {};

// The answer is -1 and not 0, because 0 already means a character complete in one byte.
TEST_P(ContinuationOrUnusedLead, BeginsNoCharacter) { EXPECT_EQ(utf8FollowingBytes(GetParam().byte), -1); }

// A continuation byte or a lead byte that UTF-8 leaves unused.
INSTANTIATE_TEST_SUITE_P(CodePage437, ContinuationOrUnusedLead,
                         testing::Values(ByteCase{"FirstContinuation", 0x80}, ByteCase{"LastContinuation", 0xBF},
                                         ByteCase{"OverlongC0", 0xC0}, ByteCase{"OverlongC1", 0xC1},
                                         ByteCase{"BeyondUnicodeF5", 0xF5}, ByteCase{"FF", 0xFF}),
                         CaseName());

// Every byte's glyph is found again as that byte.
TEST(CodePage437, EachGlyphLeadsBackToItsByte) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int byte = 0; byte < 256; ++byte) {
        const uint8_t source = static_cast<uint8_t>(byte);
        uint8_t utf8[kMaxUtf8PerByte];
        const int length = encodeUtf8(&source, 1, utf8);
        uint32_t codePoint = 0;
        // The decoder accepts one character only, so this also proves that each byte encodes to a
        // single character. Coming back to the same byte in turn means that no two bytes share a
        // code point.
        ASSERT_TRUE(decodeUtf8Character(utf8, length, codePoint)) << byte;
        uint8_t found = 0;
        ASSERT_TRUE(findCodePageByte(codePoint, found)) << byte;
        EXPECT_EQ(found, source);
    }

}

struct CodePointCase {
    const char* name;
    uint32_t codePoint;
};

class LackingCharacter : public testing::TestWithParam<CodePointCase> {};

// A character that code page 437 lacks leads to no byte.
TEST_P(LackingCharacter, LeadsToNoByte) {
    uint8_t found = 0;
    EXPECT_FALSE(findCodePageByte(GetParam().codePoint, found));
}

// 0x80 and 0xA4 would fit in a byte, but they are code points here, not code page bytes, so a
// small code point must not be passed through as it stands.
INSTANTIATE_TEST_SUITE_P(CodePage437, LackingCharacter,
                         testing::Values(CodePointCase{"ControlCharacter80", 0x80u},
                                         CodePointCase{"CurrencySign", 0xA4u}, CodePointCase{"EuroSign", 0x20ACu},
                                         CodePointCase{"SmilingFace", 0x263Au},
                                         CodePointCase{"ReplacementCharacter", 0xFFFDu},
                                         CodePointCase{"Emoji", 0x1F600u}),
                         CaseName());

}  // namespace
