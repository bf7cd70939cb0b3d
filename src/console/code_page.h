// Code page 437 at a UTF-8 terminal: the editor's characters are bytes of
// code page 437; a terminal in a UTF-8 locale shows and sends Unicode.
#pragma once

#include <cstdint>

namespace console {

// The most bytes one code page 437 byte takes in UTF-8.
constexpr int kMaxUtf8PerByte = 3;

// Writes `count` code page 437 bytes into `utf8` as UTF-8 and returns the
// number of bytes written, at most kMaxUtf8PerByte * count. Bytes 0 to 127
// are ASCII and stay as they are, control characters included: the terminal
// acts on CR, LF, BS and BEL as in any locale. Bytes 128 to 255 become their
// glyphs (196, the ruler, is U+2500).
int encodeUtf8(const uint8_t* bytes, int count, uint8_t* utf8);

// The most bytes of a character that a piece of input can end in (three of
// a four-byte character).
constexpr int kMaxIncompleteUtf8 = 3;

// What decodeUtf8 leaves: the decoded bytes, then an incomplete sequence.
struct Utf8Decoded {
    int count;           // code page 437 bytes now at the front of the buffer
    int incompleteTail;  // bytes at the end of the input that begin a character
};

// Turns the UTF-8 in `bytes[0, count)` into code page 437 in place (never
// longer than the input). A character that code page 437 lacks becomes "?",
// and so does each malformed piece. A character cut off by the end of the
// input is not decoded: its bytes are counted in incompleteTail and belong in
// front of the next piece.
Utf8Decoded decodeUtf8(uint8_t* bytes, int count);

// The byte for an incomplete character that the input ends in.
constexpr uint8_t kUnknownCharacter = '?';

// --- One character at a time, strictly (the text of export and import) ----

// The bytes that follow `lead` in one character of UTF-8: 0 for ASCII, 1 to
// 3 for the lead byte of a longer character, -1 for a byte that begins no
// character.
int utf8FollowingBytes(uint8_t lead);

// Decodes the one character that fills `bytes[0, count)`. False when the
// bytes are not exactly one well-formed character (an overlong form, a
// surrogate, a code point past U+10FFFF, a stray or missing byte).
bool decodeUtf8Character(const uint8_t* bytes, int count, uint32_t& codePoint);

// The code page 437 byte that shows `codePoint`; false when code page 437
// has no such character (bytes 0 to 127 are ASCII, as above).
bool findCodePageByte(uint32_t codePoint, uint8_t& byte);

}  // namespace console
