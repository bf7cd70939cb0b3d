// The console's stop requests. Windows has no signals: the console calls
// a handler in a thread of its own for Ctrl-C, Ctrl-Break, the closing of
// its window, a logoff and a shutdown. Ctrl-C and Ctrl-Break are the
// Linux build's Ctrl-C (status 255, no report); the other three are its
// hang-up (status 129, what was collected written first). Neither ends a
// save part-way: while a file is being replaced the handler only notes the
// request, which the main thread finds where it looks for one. While the
// main thread waits for the console the handler ends the run itself, as a
// signal ends the wait on Linux (a blocked read of a pipe cannot be woken).
#include "os/process.h"

#include <atomic>

#include "console/removals_at_exit.h"
#include "os/error_numbers.h"
#include "os/windows/system.h"

namespace os {
namespace {

constexpr int kHangUpStatus = 129;  // as a shell reports a run that SIGHUP ended

std::atomic<bool> interruptCame{false};
std::atomic<bool> terminationCame{false};
std::atomic<windows::Waiting> waitingNow{windows::Waiting::no};
std::atomic<bool> requestsHeld{false};

[[noreturn]] void endNow(int status) {
    console::runRemovalsAtExit();
    ExitProcess(static_cast<UINT>(status));
}

// Ends the run from the handler when the main thread is waiting for the
// console, else returns and leaves the request to it.
void endIfWaiting(int status) {
    if (waitingNow.load() == windows::Waiting::forConsole && !requestsHeld.load()) endNow(status);
}

BOOL WINAPI onControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            // The operator's editor has the console meanwhile: its Ctrl-C is its own.
            if (waitingNow.load() == windows::Waiting::forEditor) return TRUE;
            interruptCame.store(true);
            endIfWaiting(errors::kInterruptedStatus);
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            terminationCame.store(true);
            endIfWaiting(kHangUpStatus);
            // Windows ends the process when the handler returns: the main
            // thread finishes what it is doing (a save) and ends it first.
            Sleep(INFINITE);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

namespace windows {

void setWaiting(Waiting waiting) { waitingNow.store(waiting); }
void holdStopRequests() { requestsHeld.store(true); }
void releaseStopRequests() { requestsHeld.store(false); }

}  // namespace windows

void startProcess() {
    // No dialogue box for a drive without its medium: the call fails instead.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    windows::takeStandardHandles();
    SetConsoleCtrlHandler(onControl, TRUE);
}

uint16_t stopRequested() {
    if (terminationCame.load()) return kTerminated;
    if (interruptCame.load()) return kInterrupted;
    return 0;
}

bool interruptArrived() { return interruptCame.load(); }

bool terminationArrived() { return terminationCame.load(); }

void endByTermination() { endNow(kHangUpStatus); }

void exitProcess(int status) { endNow(status); }

}  // namespace os
