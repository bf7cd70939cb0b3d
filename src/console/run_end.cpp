#include "console/run_end.h"

#include "console/number_text.h"
#include "console/streams.h"
#include "os/error_numbers.h"
#include "os/os.h"

namespace console {
namespace {

// At least `digits` digits, zeros in front: error numbers and places fit.
void reportDigits(unsigned value, int digits, unsigned base) {
    uint8_t text[kMaxDigits];
    const int count = formatDigits(value, base, digits, text);
    for (int i = 0; i < count; ++i) writeDirect(text[i]);
}

void reportText(const char* text) {
    for (; *text != '\0'; ++text) writeDirect(static_cast<uint8_t>(*text));
}

// "Runtime error 002 at 0101:0040." and CR LF, one byte at a time.
void writeRuntimeErrorReport(uint16_t error, ErrorLocation where) {
    reportText("Runtime error ");
    reportDigits(error, 3, 10);
    reportText(" at ");
    reportDigits(where.sourceFile, 4, 16);
    reportText(":");
    reportDigits(where.line, 4, 16);
    reportText(".\r\n");
}

// What the run collected is written, and then the hang-up or kill that
// arrived ends the process.
[[noreturn]] void endByTermination() {
    flushOutputAtEnd();
    os::endByTermination();
}

[[noreturn]] void endRun(int status, const ErrorLocation* where) {
    if (where == nullptr) {
        // A hang-up, a kill or a Ctrl-C that came while the editor worked
        // ends the run as it would have at the next prompt. A failure keeps
        // its report and its number: a save that failed must say so.
        if (os::terminationArrived()) endByTermination();
        if (os::interruptArrived()) status = errors::kInterruptedStatus;
    }
    flushOutputAtEnd();
    if (where != nullptr) writeRuntimeErrorReport(static_cast<uint16_t>(status), *where);
    os::exitProcess(status);
}

}  // namespace

void halt(int status) { endRun(status, nullptr); }

void haltIfStopRequested() {
    const uint16_t request = os::stopRequested();
    if (request == os::kTerminated) endByTermination();
    if (request == os::kInterrupted) halt(errors::kInterruptedStatus);
}

void stopWithRuntimeError(uint16_t error, ErrorLocation where) { endRun(error, &where); }

}  // namespace console
