/*
 * Writes out what a command has collected, then ends the process or reports a failure. Standard
 * output is written before standard error, so a failed write can still be reported there. A
 * termination takes precedence over an interrupt, and either one over the status the caller gave.
 */
#include "command_line/output.h"

#include "os/error_numbers.h"
#include "console/error_reasons.h"
#include "os/os.h"

namespace command_line {
namespace {

[[noreturn]] void endByTermination() {
    flushOutput(standardError());
    os::endByTermination();
}

}  // namespace

void endCommand(int status) {
    const uint16_t outputError = flushOutput(standardOutput());
    if (outputError == os::kTerminated) endByTermination();
    if (outputError == os::kInterrupted) status = errors::kInterruptedStatus;
    else if (outputError != 0) status = reportFailure("standard output", outputError);
    flushOutput(standardError());
    // Asked again after both flushes, since a signal may come without making a write fail.
    if (os::terminationArrived()) endByTermination();
    if (os::interruptArrived()) status = errors::kInterruptedStatus;
    os::exitProcess(status);
}

void endCommandIfSignalled(uint16_t waitResult) {
    if (waitResult == os::kTerminated) endByTermination();
    if (waitResult == os::kInterrupted) {
        flushOutput(standardError());
        os::exitProcess(errors::kInterruptedStatus);
    }
}

int reportFailure(const char* name, uint16_t error, const char* reason) {
    console::putFailureLine(standardError(), name, reason != nullptr ? reason : errors::reasonOf(error));
    flushOutput(standardError());
    return error;
}

}  // namespace command_line
