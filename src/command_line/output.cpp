#include "command_line/output.h"

#include <cstring>

#include "console/number_text.h"
#include "os/error_numbers.h"
#include "os/error_reasons.h"
#include "os/os.h"

namespace command_line {
namespace {

CommandOutput outputStream{1, 0, 0, {}};
CommandOutput errorStream{2, 0, 0, {}};

// Every byte out, or the error number. A regular file takes what fits in one
// write; the next write then tells why the rest does not.
uint16_t writeAll(int fd, const uint8_t* bytes, int count) {
    const os::StreamKind kind = os::streamKind(fd);
    int written = 0;
    while (written < count) {
        const os::Result put = os::writeConsole(fd, bytes + written, static_cast<size_t>(count - written), kind);
        if (put.error != 0) return put.error;
        if (put.value == 0) return errors::kShortWrite;
        written += put.value;
    }
    return 0;
}

}  // namespace

CommandOutput& standardOutput() { return outputStream; }
CommandOutput& standardError() { return errorStream; }

void putBytes(CommandOutput& output, const uint8_t* bytes, int count) {
    while (count > 0) {
        if (output.position == kCommandOutputCapacity) flushOutput(output);
        const int room = kCommandOutputCapacity - output.position;
        const int taken = count < room ? count : room;
        memcpy(output.buffer + output.position, bytes, static_cast<size_t>(taken));
        output.position += taken;
        bytes += taken;
        count -= taken;
    }
}

uint8_t* outputRoom(CommandOutput& output, int size) {
    if (kCommandOutputCapacity - output.position < size) flushOutput(output);
    return output.buffer + output.position;
}

void keepOutput(CommandOutput& output, int count) { output.position += count; }

void putText(CommandOutput& output, const char* text) {
    putBytes(output, reinterpret_cast<const uint8_t*>(text), static_cast<int>(strlen(text)));
}

void putCount(CommandOutput& output, uint64_t value) {
    uint8_t digits[console::kMaxDigits];
    putBytes(output, digits, console::formatDigits(value, 10, 1, digits));
}

uint16_t flushOutput(CommandOutput& output) {
    if (output.error == 0 && output.position > 0) output.error = writeAll(output.fd, output.buffer, output.position);
    output.position = 0;
    return output.error;
}

namespace {

[[noreturn]] void endByTermination() {
    flushOutput(errorStream);
    os::endByTermination();
}

}  // namespace

void endCommand(int status) {
    const uint16_t outputError = flushOutput(outputStream);
    if (outputError == os::kTerminated) endByTermination();
    if (outputError == os::kInterrupted) status = errors::kInterruptedStatus;
    else if (outputError != 0) status = reportFailure("standard output", outputError);
    flushOutput(errorStream);
    if (os::terminationArrived()) endByTermination();
    if (os::interruptArrived()) status = errors::kInterruptedStatus;
    os::exitProcess(status);
}

void endCommandIfSignalled(uint16_t waitResult) {
    if (waitResult == os::kTerminated) endByTermination();
    if (waitResult == os::kInterrupted) {
        flushOutput(errorStream);
        os::exitProcess(errors::kInterruptedStatus);
    }
}

int reportFailure(const char* name, uint16_t error, const char* reason) {
    putText(errorStream, "protocol-editor: ");
    putText(errorStream, name);
    putText(errorStream, ": ");
    putText(errorStream, reason != nullptr ? reason : errors::reasonOf(error));
    putText(errorStream, "\n");
    flushOutput(errorStream);
    return error;
}

}  // namespace command_line
