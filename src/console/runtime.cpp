#include "console/runtime.h"

#include <cstring>

#include "console/streams.h"
#include "os/error_numbers.h"
#include "os/os.h"

namespace {

// The first word of an error location names the source file of the checkIo.
struct SourceFileNumber {
    const char* path;  // the end of the file's path
    uint16_t number;
};

constexpr SourceFileNumber kSourceFileNumbers[] = {
    {"store/protocol_file.cpp", 0x0101},
    {"editor/session.cpp", 0x0201},
    {"editor/list_command.cpp", 0x0202},
    {"editor/add_command.cpp", 0x0203},
    {"editor/delete_command.cpp", 0x0204},
    {"console/answers.cpp", 0x0301},
};

constexpr uint16_t kUnknownSourceFile = 0xFFFF;

bool endsWith(const char* text, const char* ending) {
    const size_t textLength = strlen(text);
    const size_t endingLength = strlen(ending);
    return textLength >= endingLength && strcmp(text + textLength - endingLength, ending) == 0;
}

void reportDigits(unsigned value, int digits, unsigned base) {
    char text[8];
    for (int i = digits - 1; i >= 0; --i) {
        text[i] = "0123456789ABCDEF"[value % base];
        value /= base;
    }
    for (int i = 0; i < digits; ++i) writeDirect(static_cast<uint8_t>(text[i]));
}

void reportText(const char* text) {
    for (; *text != '\0'; ++text) writeDirect(static_cast<uint8_t>(*text));
}

// "Runtime error 002 at 0101:0035." and CR LF, one byte at a time.
void writeRuntimeErrorReport(uint16_t error, ErrorLocation where) {
    reportText("Runtime error ");
    reportDigits(error, 3, 10);
    reportText(" at ");
    reportDigits(where.sourceFile, 4, 16);
    reportText(":");
    reportDigits(where.line, 4, 16);
    reportText(".\r\n");
}

[[noreturn]] void endRun(int status, const ErrorLocation* where) {
    // A Ctrl-C that came while the editor worked ends the run as it would
    // have at the next prompt.
    if (os::interruptArrived()) {
        status = errors::kInterruptedStatus;
        where = nullptr;
    }
    flushOutputAtEnd();
    if (where != nullptr) writeRuntimeErrorReport(static_cast<uint16_t>(status), *where);
    os::exitProcess(status);
}

}  // namespace

ErrorLocation errorLocationOf(const char* file, int line) {
    uint16_t number = kUnknownSourceFile;
    for (const SourceFileNumber& known : kSourceFileNumbers) {
        if (endsWith(file, known.path)) number = known.number;
    }
    return {number, static_cast<uint16_t>(line)};
}

void startRuntime() {
    os::startProcess();
    openInputStream(0);
    openOutputStream(1);
    // The locale matters only to a terminal; files and pipes are spared the
    // cost of looking it up.
    if (consoleHasTerminal() && os::localeIsUtf8()) translateUtf8AtTerminal();
}

void halt(int status) { endRun(status, nullptr); }

void endIfInterrupted() {
    if (os::interruptArrived()) halt(errors::kInterruptedStatus);
}

void stopWithRuntimeError(uint16_t error, ErrorLocation where) { endRun(error, &where); }
