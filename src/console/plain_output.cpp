/*
 * Collects bytes in one static buffer for each standard stream and writes them when room runs out
 * or a caller flushes. The first failed write stays in the stream's error, and later flushes
 * discard what was collected, so the result of the last flush covers the whole output.
 */
#include "console/plain_output.h"

#include <cstring>

#include "console/number_text.h"
#include "os/error_numbers.h"

namespace console {
namespace {

PlainOutput outputStream{os::kNoFile, 0, 0, {}};
PlainOutput errorStream{os::kNoFile, 0, 0, {}};

// Every byte out, or the error number. A regular file takes what fits in one
// write; the next write then tells why the rest does not.
uint16_t writeAll(os::FileHandle file, const uint8_t* bytes, int count, os::Wait wait) {
    const os::StreamKind kind = os::streamKind(file);
    int written = 0;
    while (written < count) {
        const os::Result put = os::writeConsole(file, bytes + written, static_cast<size_t>(count - written), kind, wait);
        if (put.error != 0) return put.error;
        // A write that takes nothing and reports no error would otherwise repeat forever.
        if (put.value == 0) return errors::kShortWrite;
        written += put.value;
    }
    return 0;
}

}  // namespace

PlainOutput& standardOutput() {
    // Only the handle is set again on each call; collected bytes and an earlier error stay.
    outputStream.file = os::standardOutput();
    return outputStream;
}

PlainOutput& standardError() {
    errorStream.file = os::standardError();
    return errorStream;
}

void putBytes(PlainOutput& output, const uint8_t* bytes, int count) {
    while (count > 0) {
        // A full buffer is written only when more bytes come. With 65000 bytes collected, a put of
        // 1000 copies 536, flushes, then copies 464.
        if (output.position == kPlainOutputCapacity) flushOutput(output);
        const int room = kPlainOutputCapacity - output.position;
        const int taken = count < room ? count : room;
        memcpy(output.buffer + output.position, bytes, static_cast<size_t>(taken));
        output.position += taken;
        bytes += taken;
        count -= taken;
    }
}

uint8_t* outputRoom(PlainOutput& output, int size) {
    // The pointer holds only until the next put or flush on this output, so keepOutput must come
    // first.
    if (kPlainOutputCapacity - output.position < size) flushOutput(output);
    return output.buffer + output.position;
}

void keepOutput(PlainOutput& output, int count) { output.position += count; }

void putText(PlainOutput& output, const char* text) {
    putBytes(output, reinterpret_cast<const uint8_t*>(text), static_cast<int>(strlen(text)));
}

void putCount(PlainOutput& output, uint64_t value) {
    uint8_t digits[kMaxDigits];
    putBytes(output, digits, formatDigits(value, 10, 1, digits));
}

void putFailureLine(PlainOutput& output, const char* name, const char* reason) {
    putText(output, "protocol-editor: ");
    putText(output, name);
    putText(output, ": ");
    putText(output, reason);
    putText(output, "\n");
}

uint16_t flushOutput(PlainOutput& output, os::Wait wait) {
    if (output.error == 0 && output.position > 0) output.error = writeAll(output.file, output.buffer, output.position, wait);
    // Emptied after a failure too, so that putBytes finds room again and its loop ends.
    output.position = 0;
    return output.error;
}

}  // namespace console
