/*
 * Checks the conversion between code page 437 bytes and UTF-8 in both directions. Two helpers wrap
 * the buffer calls so that the tests can compare strings. The encoder is measured against iconv
 * for bytes 128 to 255 and against the unchanged input for bytes 0 to 127; a round trip over all
 * 256 values then ties encoder and decoder together. A table of inputs fixes what the decoder
 * gives for malformed, unmapped and cut-off UTF-8.
 */
#include "console/code_page.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "support/case_name.h"

using namespace console;

namespace {

using cases::operator<<;

std::string encoded(const std::string& codePage437) {
    // Sized for at most 256 input bytes, which is exactly what the round-trip test passes; a
    // longer input needs a larger buffer.
    uint8_t utf8[kMaxUtf8PerByte * 256];
    const int length = encodeUtf8(reinterpret_cast<const uint8_t*>(codePage437.data()),
                                  static_cast<int>(codePage437.size()), utf8);
    return std::string(reinterpret_cast<const char*>(utf8), static_cast<size_t>(length));
}

struct Decoded {
    std::string bytes;
    int incompleteTail;
    bool operator==(const Decoded&) const = default;
};

void PrintTo(const Decoded& d, std::ostream* os) { *os << testing::PrintToString(d.bytes) << " tail " << d.incompleteTail; }

Decoded decoded(std::string utf8) {
    // The decoder writes its bytes over the UTF-8 it reads, so the text is taken by value and the
    // result is cut from the same string.
    const Utf8Decoded result = decodeUtf8(reinterpret_cast<uint8_t*>(utf8.data()), static_cast<int>(utf8.size()));
    return {utf8.substr(0, static_cast<size_t>(result.count)), result.incompleteTail};
}

// glibc's converter, for the glyphs of bytes 128 to 255 (its bytes 1 to 31
// are control characters, as ours are).
std::string iconvGlyph(uint8_t byte) {
    iconv_t converter = iconv_open("UTF-8", "CP437");
    if (converter == reinterpret_cast<iconv_t>(-1)) return "";
    char in[1] = {static_cast<char>(byte)};
    char out[8];
    char* inNext = in;
    char* outNext = out;
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    const size_t done = iconv(converter, &inNext, &inLeft, &outNext, &outLeft);
    iconv_close(converter);
    if (done == static_cast<size_t>(-1)) return "";
    return std::string(out, static_cast<size_t>(outNext - out));
}

}  // namespace

TEST(CodePage437, UpperHalfMatchesTheSystemConverter) {
    // One probe byte decides for the whole test: without a converter each comparison below would
    // fail for a reason outside the encoder.
    if (iconvGlyph(0x80).empty()) GTEST_SKIP() << "the system has no CP437 converter";
    for (int byte = 128; byte < 256; ++byte) {
        EXPECT_EQ(encoded(std::string(1, static_cast<char>(byte))), iconvGlyph(static_cast<uint8_t>(byte))) << byte;
    }
}

TEST(CodePage437, LowerHalfStaysAsItIsControlCharactersIncluded) {
    std::string lowerHalf;
    for (int byte = 0; byte < 128; ++byte) lowerHalf += static_cast<char>(byte);
    EXPECT_EQ(encoded(lowerHalf), lowerHalf);
}

TEST(CodePage437, EveryByteComesBackFromItsGlyph) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
    EXPECT_EQ(decoded(encoded(all)), (Decoded{all, 0}));
}

TEST(CodePage437, TheRulerIsTheBoxDrawingLine) { EXPECT_EQ(encoded("[\xC4\xC4]\r\n"), "[\u2500\u2500]\r\n"); }

namespace {

struct DecodeCase {
    const char* name;
    std::string utf8;
    Decoded expected;
};

// E2 94 before "(" is one character cut short and gives a single "?", but at the end of the input
// the same two bytes give no mark and a tail of 2. E0 80 AF gives three marks, because 80 may not
// follow E0 and so each byte is malformed by itself.
const DecodeCase kDecodeCases[] = {
    {"Ascii", "Xmodem via DSZ\r\n", {"Xmodem via DSZ\r\n", 0}},
    {"AccentedLetters", "\u00e9\u00fc\u00c7", {"\x82\x81\x80", 0}},
    {"BoxDrawing", "\u2500\u2502", {"\xC4\xB3", 0}},
    {"NoBreakSpace", "\u00a0", {"\xFF", 0}},
    {"MissingFromTheCodePage", "a\u2603b\u20acc", {"a?b?c", 0}},
    {"FourByteCharacter", "\U0001F600", {"?", 0}},
    {"GlyphOfAControlCharacterIsNotOne", "\u263a", {"?", 0}},
    {"LoneContinuation", "a\x80z", {"a?z", 0}},
    {"ByteThatBeginsNothing", "\xFF\xF5\xC0", {"???", 0}},
    {"OverlongTwoBytes", "\xC0\xAF", {"??", 0}},
    {"OverlongThreeBytes", "\xE0\x80\xAF", {"???", 0}},
    {"Surrogate", "\xED\xA0\x80", {"???", 0}},
    {"PastTheLastCodePoint", "\xF4\x90\x80\x80", {"????", 0}},
    {"LeadWithoutContinuation", "\xC3(", {"?(", 0}},
    {"CutThreeByteCharacterIsOneMark", "\xE2\x94(", {"?(", 0}},
    {"CutCharacterBeforeLineEnd", "\xE2\x94\r\n", {"?\r\n", 0}},
    {"IncompleteAtTheEnd", "ab\xE2\x94", {"ab", 2}},
    {"IncompleteLeadAlone", "\xC3", {"", 1}},
    {"IncompleteFourByte", "\xF0\x9F\x98", {"", 3}},
    {"MalformedThenIncomplete", "\xE2(\xE2", {"?(", 1}},
};


class Utf8Decoding : public testing::TestWithParam<DecodeCase> {};

}  // namespace

TEST_P(Utf8Decoding, GivesCodePage437) { EXPECT_EQ(decoded(GetParam().utf8), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(CodePage437, Utf8Decoding, testing::ValuesIn(kDecodeCases),
                         CaseName());
