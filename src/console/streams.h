// The two console streams: buffered standard input and output, 128 bytes
// each, and the reads and writes that the editor's answers and write
// statements are made of.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/code_page.h"
#include "console/text.h"
#include "os/os.h"

namespace console {

constexpr int kStreamBufferSize = 128;

// What readChar yields at the end of input; a stored Ctrl-Z ends a line's
// reading as well.
constexpr uint8_t kEndOfInputMark = 26;

// Where the bytes from a terminal stand towards an escape sequence.
enum class EscapeState : uint8_t { none, afterEscape, inSequence };

struct InputStream {
    os::FileHandle handle;
    uint16_t position;   // next byte to take
    uint16_t end;        // valid bytes in buffer
    bool fromTerminal;   // a terminal ends its lines in LF alone
    bool crShown;        // the CR presented before a terminal's LF was taken
    bool exhausted;      // a read found the end: the input stays at its end
    bool decodeUtf8;     // a UTF-8 terminal: typed characters become code page 437
    EscapeState escape;  // a terminal: a key's escape sequence that a read cut off
    uint8_t incompleteLength;                 // bytes of a character that a read cut off,
    uint8_t incomplete[kMaxIncompleteUtf8];   // kept for the front of the next read
    uint8_t buffer[kStreamBufferSize];
};

struct OutputStream {
    os::FileHandle handle;
    uint16_t position;   // bytes collected
    bool writeThrough;   // pass each write statement on at its end
    os::StreamKind kind;
    bool encodeUtf8;     // a UTF-8 terminal: bytes 128 to 255 leave as their glyphs
    uint8_t buffer[kStreamBufferSize];
    uint8_t encoded[kMaxUtf8PerByte * kStreamBufferSize];  // a pass-on in UTF-8
};

void openInputStream(os::FileHandle handle);
void openOutputStream(os::FileHandle handle);

// True when standard input or output is a terminal.
bool consoleHasTerminal();

// The terminal's locale is UTF-8: the streams that are on the terminal
// translate between its UTF-8 and code page 437. Files, pipes and other
// devices keep every byte as it is.
void translateUtf8AtTerminal();

// --- Reading ---------------------------------------------------------------

// The next character, whatever it is; the end-of-input mark at the end.
uint8_t readChar();

// Reads up to `capacity` characters, up to the line's CR or an end-of-input
// mark, into `chars`; sets only the length and the characters it reads.
void readText(uint8_t& length, uint8_t* chars, int capacity);

template <int Capacity>
void readText(Text<Capacity>& text) {
    readText(text.length, text.chars, Capacity);
}

// Discards input through the next CR and one LF directly behind it.
void skipLine();

// Skips blanks and line ends, reads one token and converts it; 0 when the
// input ends first. A token that is no number leaves error 106 pending.
int32_t readNumber();

// True once standard input has ended.
bool inputExhausted();

// --- Writing ---------------------------------------------------------------

// Each value is right-aligned in a field of `width`, never cut.
void writeChar(uint8_t c, int16_t width = 0);
void writeText(const uint8_t* chars, int length, int16_t width = 0);
void writeNumber(int32_t value, int16_t width = 0);

template <int Capacity>
void writeText(const Text<Capacity>& text, int16_t width = 0) {
    writeText(text.chars, text.length, width);
}

template <size_t Size>
void writeText(const char (&fixedText)[Size], int16_t width = 0) {
    writeText(reinterpret_cast<const uint8_t*>(fixedText), static_cast<int>(Size - 1), width);
}

// CR LF, then endWrite.
void writeLineEnd();

// Ends a write statement: with writeThrough, what is collected goes out now.
void endWrite();

// The end of the run: passes on whatever is collected, errors ignored.
void flushOutputAtEnd();

// One byte straight to standard output, past the buffer and any pending
// error: for the run-time error report.
void writeDirect(uint8_t c);

}  // namespace console
