#include "console/streams.h"

#include <cstring>

#include "console/code_page.h"
#include "console/number_text.h"
#include "console/pending_error.h"
#include "os/error_numbers.h"

namespace console {
namespace {

InputStream input;
OutputStream output;

constexpr int kEndOfInput = -1;  // peek: nothing left to take
constexpr int kTokenCapacity = 32;

// A console wait that a Ctrl-C or Ctrl-\ ended ends the run with status 255,
// one that a hang-up or a kill ended by that signal; what the run collected
// is written first. (The end of the run without a report, as halt() ends
// it: the streams sit below run_end and do not call it.)
void endIfWaitInterrupted(uint16_t waitResult) {
    if (waitResult != os::kTerminated && waitResult != os::kInterrupted) return;
    flushOutputAtEnd();
    if (waitResult == os::kTerminated || os::terminationArrived()) os::endByTermination();
    os::exitProcess(errors::kInterruptedStatus);
}

// Keys that send escape sequences (arrows, Home, End, Delete, function keys)
// give no byte of an answer from a terminal: an ESC, and the CSI ("ESC [")
// or SS3 ("ESC O") sequence behind it, are dropped, whole or cut short. The
// terminal edits the line itself, so Left then Backspace leaves ESC "[" in
// it. True when `byte` is part of a sequence; moves `state` on.
bool partOfEscapeSequence(EscapeState& state, uint8_t byte) {
    constexpr uint8_t kEscape = 0x1B;
    if (byte == kEscape) {
        state = EscapeState::afterEscape;
        return true;
    }
    switch (state) {
        case EscapeState::none: return false;
        case EscapeState::afterEscape:
            // An ESC alone (the Escape key) drops only itself.
            state = (byte == '[' || byte == 'O') ? EscapeState::inSequence : EscapeState::none;
            return state == EscapeState::inSequence;
        case EscapeState::inSequence:
            if (byte >= 0x20 && byte <= 0x3F) return true;  // parameters and intermediates
            state = EscapeState::none;
            // The final byte ends it; any other (a line end, a control, a
            // byte above 126) cuts it short and stays.
            return byte >= 0x40 && byte <= 0x7E;
    }
    return false;
}

// Drops the escape sequences from the `count` bytes at `bytes`; returns the
// number of bytes left.
int dropEscapeSequences(uint8_t* bytes, int count) {
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        if (!partOfEscapeSequence(input.escape, bytes[i])) bytes[kept++] = bytes[i];
    }
    return kept;
}

// Reads the next piece of input into the buffer, after the bytes of a
// character that the last read cut off; from a terminal, without escape
// sequences. Returns false when the read failed.
bool readPiece() {
    memcpy(input.buffer, input.incomplete, input.incompleteLength);
    const uint8_t kept = input.incompleteLength;
    input.incompleteLength = 0;
    const size_t room = sizeof input.buffer - size_t{kept};
    const os::Result got = os::readConsole(input.handle, input.buffer + kept, room);
    endIfWaitInterrupted(got.error);
    if (got.error != 0) {
        noteIoError(got.error);
        return false;
    }
    input.exhausted = got.value == 0;
    int count = got.value;
    if (input.fromTerminal) {
        count = dropEscapeSequences(input.buffer + kept, count);
        // A terminal hands over a line, or its first `room` bytes: a read
        // that took less ended at the line's end (or Ctrl-D), and with it
        // any sequence that is still open.
        if (static_cast<size_t>(got.value) < room) input.escape = EscapeState::none;
    }
    input.end = static_cast<uint16_t>(kept + count);
    if (input.exhausted) {
        // A character that the input ends in the middle of is not one.
        if (kept > 0) input.buffer[0] = kUnknownCharacter;
        input.end = kept > 0 ? 1 : 0;
    }
    return true;
}

// Typed UTF-8 becomes code page 437; a character cut off at the end of the
// piece waits for the rest (and the piece may then hold nothing).
void decodePiece() {
    const Utf8Decoded decoded = decodeUtf8(input.buffer, input.end);
    input.incompleteLength = static_cast<uint8_t>(decoded.incompleteTail);
    memcpy(input.incomplete, input.buffer + input.end - decoded.incompleteTail, input.incompleteLength);
    input.end = static_cast<uint16_t>(decoded.count);
}

// Reads until there is a byte to take, the input ends or a read fails: a
// piece may hold nothing but a key's escape sequence or part of a character.
void refill() {
    input.position = 0;
    input.end = 0;
    while (input.end == 0 && !input.exhausted && readPiece()) {
        if (input.decodeUtf8 && !input.exhausted) decodePiece();
    }
}

// A terminal ends a typed line in LF alone; the readers expect CR LF, so a
// CR is shown ahead of each LF from a terminal.
bool crBeforeLineFeed() {
    return input.fromTerminal && !input.crShown && input.buffer[input.position] == '\n';
}

int peek() {
    if (input.position == input.end) refill();
    if (input.position == input.end) return kEndOfInput;
    return crBeforeLineFeed() ? '\r' : input.buffer[input.position];
}

void take() {
    if (crBeforeLineFeed()) {
        input.crShown = true;
        return;
    }
    input.crShown = false;
    ++input.position;
}

bool endsReading(int c) { return c == kEndOfInput || c == kEndOfInputMark; }

// Writes the collected bytes, as UTF-8 at a UTF-8 terminal: one write.
os::Result writeCollected(uint16_t collected, os::Wait wait = os::Wait::interruptible) {
    if (!output.encodeUtf8) return os::writeConsole(output.handle, output.buffer, collected, output.kind, wait);
    const int length = encodeUtf8(output.buffer, collected, output.encoded);
    return os::writeConsole(output.handle, output.encoded, static_cast<size_t>(length), output.kind, wait);
}

void passOn() {
    const uint16_t collected = output.position;
    output.position = 0;  // the bytes leave the buffer whatever happens
    const os::Result put = writeCollected(collected);
    endIfWaitInterrupted(put.error);
    if (put.error != 0) {
        noteIoError(put.error);
    } else if (!output.writeThrough && put.value < collected) {
        noteIoError(errors::kShortWrite);
    }
}

void put(uint8_t byte) {
    output.buffer[output.position++] = byte;
    if (output.position == kStreamBufferSize) passOn();
}

// Collects `count` bytes, filled from `bytes` or, without them, blanks; a
// full buffer is passed on as it fills.
void putRun(const uint8_t* bytes, int count) {
    while (count > 0) {
        const int room = kStreamBufferSize - output.position;
        const int taken = count < room ? count : room;
        uint8_t* next = output.buffer + output.position;
        if (bytes != nullptr) {
            memcpy(next, bytes, static_cast<size_t>(taken));
            bytes += taken;
        } else {
            memset(next, ' ', static_cast<size_t>(taken));
        }
        output.position = static_cast<uint16_t>(output.position + taken);
        count -= taken;
        if (output.position == kStreamBufferSize) passOn();
    }
}

void putBlanks(int count) { putRun(nullptr, count); }

// After a CR: an LF directly behind it belongs to the same line end. A
// terminal in raw mode sends CR alone for Enter, so there only an LF already
// received is taken: waiting for one would hold the answer back until the
// next line came.
void takeLineFeedAfterCr() {
    if (input.fromTerminal) {
        if (input.position < input.end && input.buffer[input.position] == '\n') take();
        return;
    }
    if (peek() == '\n') take();
}

}  // namespace

void openInputStream(os::FileHandle handle) {
    input = {};
    input.handle = handle;
    input.fromTerminal = os::streamKind(handle) == os::StreamKind::terminal;
}

void openOutputStream(os::FileHandle handle) {
    output = {};
    output.handle = handle;
    output.kind = os::streamKind(handle);
    output.writeThrough = output.kind != os::StreamKind::regularFile;
}

bool consoleHasTerminal() { return input.fromTerminal || output.kind == os::StreamKind::terminal; }

void translateUtf8AtTerminal() {
    input.decodeUtf8 = input.fromTerminal;
    output.encodeUtf8 = output.kind == os::StreamKind::terminal;
}

uint8_t readChar() {
    if (ioErrorPending()) return kEndOfInputMark;
    const int c = peek();
    if (c == kEndOfInput) return kEndOfInputMark;
    take();
    return static_cast<uint8_t>(c);
}

void readText(uint8_t& length, uint8_t* chars, int capacity) {
    int n = 0;
    if (!ioErrorPending()) {
        for (int c; n < capacity && (c = peek()) != '\r' && !endsReading(c); take()) {
            chars[n++] = static_cast<uint8_t>(c);
        }
    }
    length = static_cast<uint8_t>(n);
}

void skipLine() {
    if (ioErrorPending()) return;
    for (int c; !endsReading(c = peek());) {
        take();
        if (c == '\r') {
            takeLineFeedAfterCr();
            return;
        }
    }
}

int32_t readNumber() {
    if (ioErrorPending()) return 0;
    int c;
    while (!endsReading(c = peek()) && c <= ' ') take();

    uint8_t token[kTokenCapacity];
    int retained = 0;
    for (; !endsReading(c = peek()) && c > ' '; take()) {
        if (retained < kTokenCapacity) token[retained++] = static_cast<uint8_t>(c);
    }
    if (retained == 0) return 0;
    int32_t value = 0;
    if (!textToNumber(token, retained, value)) {
        noteIoError(errors::kBadNumber);
        return 0;
    }
    return value;
}

bool inputExhausted() { return input.exhausted && input.position == input.end; }

void writeChar(uint8_t c, int16_t width) {
    if (ioErrorPending()) return;
    putBlanks(width - 1);
    put(c);
}

void writeText(const uint8_t* chars, int length, int16_t width) {
    if (ioErrorPending()) return;
    putBlanks(width - length);
    putRun(chars, length);
}

void writeNumber(int32_t value, int16_t width) {
    uint8_t text[kNumberTextCapacity];
    const int length = numberToText(value, text);
    writeText(text, length, width);
}

void writeLineEnd() {
    if (!ioErrorPending()) {
        put('\r');
        put('\n');
    }
    endWrite();
}

void endWrite() {
    if (output.writeThrough && !ioErrorPending() && output.position > 0) passOn();
}

void flushOutputAtEnd() {
    const uint16_t collected = output.position;
    output.position = 0;
    // Also after a Ctrl-C: what the run collected is written before it ends.
    if (collected > 0) writeCollected(collected, os::Wait::toTheEnd);
}

void writeDirect(uint8_t c) { os::writeByteDirect(output.handle, c); }

}  // namespace console
