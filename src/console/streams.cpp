#include "console/streams.h"

#include "console/number_text.h"
#include "console/pending_error.h"
#include "console/runtime.h"
#include "os/error_numbers.h"

namespace {

InputStream input;
OutputStream output;

constexpr int kEndOfInput = -1;  // peek: nothing left to take
constexpr int kTokenCapacity = 32;

void endOnInterrupt(uint16_t error) {
    if (error == os::kInterrupted) halt(errors::kInterruptedStatus);
}

void refill() {
    input.position = 0;
    input.end = 0;
    if (input.exhausted) return;
    const os::IoResult got = os::readConsole(input.handle, input.buffer, sizeof input.buffer);
    endOnInterrupt(got.error);
    if (got.error != 0) {
        noteIoError(got.error);
        return;
    }
    input.end = static_cast<uint16_t>(got.count);
    input.exhausted = got.count == 0;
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

void passOn() {
    const uint16_t collected = output.position;
    output.position = 0;  // the bytes leave the buffer whatever happens
    const os::IoResult put = os::writeConsole(output.handle, output.buffer, collected, output.kind);
    endOnInterrupt(put.error);
    if (put.error != 0) {
        noteIoError(put.error);
    } else if (!output.writeThrough && put.count < collected) {
        noteIoError(errors::kShortWrite);
    }
}

void put(uint8_t byte) {
    output.buffer[output.position++] = byte;
    if (output.position == kStreamBufferSize) passOn();
}

void putBlanks(int count) {
    for (int i = 0; i < count; ++i) put(' ');
}

}  // namespace

void openInputStream(int handle) {
    input = {};
    input.handle = handle;
    input.fromTerminal = os::streamKind(handle) == os::StreamKind::terminal;
}

void openOutputStream(int handle) {
    output = {};
    output.handle = handle;
    output.kind = os::streamKind(handle);
    output.writeThrough = output.kind != os::StreamKind::regularFile;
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
            if (peek() == '\n') take();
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
    for (int i = 0; i < length; ++i) put(chars[i]);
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
    if (collected > 0) os::writeConsole(output.handle, output.buffer, collected, output.kind);
}

void writeDirect(uint8_t c) { os::writeByteDirect(output.handle, c); }
