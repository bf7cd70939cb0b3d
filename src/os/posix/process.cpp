#include "os/process.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "console/removals_at_exit.h"
#include "os/posix/internal.h"

namespace os {
namespace {

// Set by the handlers; read after every wait.
volatile sig_atomic_t interruptSignal = 0;    // SIGINT or SIGQUIT came
volatile sig_atomic_t terminationSignal = 0;  // the number of a SIGHUP or SIGTERM that came

// While the editor waits for the console: the mask found at start, with the
// caught signals let through.
sigset_t waitMask;
// For a look at held-back Ctrl-Cs alone: every caught signal held back but
// SIGINT and SIGQUIT.
sigset_t interruptOnlyMask;
// For a look at a held-back hang-up or kill alone.
sigset_t terminationOnlyMask;

constexpr int kInterrupts[] = {SIGINT, SIGQUIT};
constexpr int kTerminations[] = {SIGHUP, SIGTERM};
// The other signals whose default would end or stop the process part-way
// through a save; held back only while one is under way.
constexpr int kHeldDuringSave[] = {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,
                                   SIGPWR,  SIGTSTP, SIGTTIN, SIGTTOU};

// True when a SIGHUP would end the run: caught, and not held back at start.
// Then a terminal's hang-up ends it too.
bool hangUpEndsRun = false;

// The mask before the save's signals were held; valid while saveHeld.
sigset_t maskBeforeSave;
bool saveHeld = false;

void noteInterrupt(int) { interruptSignal = 1; }
void noteTermination(int signalNumber) { terminationSignal = signalNumber; }

// Every disposition is set through sigaction: signal() as well would cost the
// dynamic linker one more symbol lookup at start, for nothing.
void setDisposition(int signalNumber, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a wait must end at once
    sigaction(signalNumber, &action, nullptr);
}

// Catches the signal unless the process was started with it ignored (a
// background job, or nohup), which it then keeps. Returns true when caught.
bool catchUnlessIgnored(int signalNumber, void (*handler)(int)) {
    struct sigaction found {};
    sigaction(signalNumber, nullptr, &found);
    if (found.sa_handler == SIG_IGN) return false;
    setDisposition(signalNumber, handler);
    return true;
}

// Lets in, without waiting, what `mask` does not hold back; during a save,
// never one of the signals that the save holds back.
void admitHeldSignals(const sigset_t& mask) {
    const timespec noTime{0, 0};
    if (!saveHeld) {
        ppoll(nullptr, 0, &noTime, &mask);
        return;
    }
    sigset_t stricter = mask;
    for (const int signalNumber : kHeldDuringSave) sigaddset(&stricter, signalNumber);
    ppoll(nullptr, 0, &noTime, &stricter);
}

// A standard descriptor that is closed would be the next one open() hands
// out, and the console's writes would land in a protocol file. A descriptor
// of "/" opened for its path alone takes the place: reads and writes through
// it still fail as on a closed one.
void occupyClosedStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) open("/", O_PATH);
    }
}

}  // namespace

void startProcess() {
    occupyClosedStandardDescriptors();
    sigset_t held;
    sigemptyset(&held);
    for (const int signalNumber : kInterrupts) sigaddset(&held, signalNumber);
    for (const int signalNumber : kTerminations) sigaddset(&held, signalNumber);
    sigset_t found;
    sigprocmask(SIG_BLOCK, &held, &found);
    waitMask = found;
    interruptOnlyMask = found;
    terminationOnlyMask = found;
    for (const int signalNumber : kInterrupts) {
        catchUnlessIgnored(signalNumber, noteInterrupt);
        sigdelset(&waitMask, signalNumber);
        sigdelset(&interruptOnlyMask, signalNumber);
        sigaddset(&terminationOnlyMask, signalNumber);
    }
    for (const int signalNumber : kTerminations) {
        // One that was held back when the editor started stays so.
        const bool heldAtStart = sigismember(&found, signalNumber) == 1;
        if (!catchUnlessIgnored(signalNumber, noteTermination) || heldAtStart) continue;
        if (signalNumber == SIGHUP) hangUpEndsRun = true;
        sigdelset(&waitMask, signalNumber);
        sigaddset(&interruptOnlyMask, signalNumber);
        sigdelset(&terminationOnlyMask, signalNumber);
    }
    // A broken pipe is a failed write, and a write past the file-size limit
    // is one that fails for want of room (EFBIG, 101), not a death.
    setDisposition(SIGPIPE, SIG_IGN);
    setDisposition(SIGXFSZ, SIG_IGN);
}

bool interruptArrived() {
    if (!interruptSignal) admitHeldSignals(interruptOnlyMask);
    return interruptSignal != 0;
}

bool terminationArrived() {
    if (!terminationSignal) admitHeldSignals(terminationOnlyMask);
    return terminationSignal != 0;
}

uint16_t stopRequested() {
    if (!terminationSignal) admitHeldSignals(waitMask);  // one held back outweighs a Ctrl-C that came
    return internal::signalThatEndedWait();
}

void endByTermination() {
    const int signalNumber = terminationSignal;
    console::runRemovalsAtExit();
    setDisposition(signalNumber, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signalNumber);
    // Still here: the process is the first of a pid namespace, which such a
    // signal does not end. It ends as a shell reports a death by it.
    _exit(128 + signalNumber);
}

void exitProcess(int status) {
    console::runRemovalsAtExit();
    _exit(status);
}

namespace internal {

void holdSaveSignals() {
    if (saveHeld) return;
    sigset_t held;
    sigemptyset(&held);
    for (const int signalNumber : kHeldDuringSave) sigaddset(&held, signalNumber);
    sigprocmask(SIG_BLOCK, &held, &maskBeforeSave);
    saveHeld = true;
}

void releaseSaveSignals() {
    if (!saveHeld) return;
    saveHeld = false;
    sigprocmask(SIG_SETMASK, &maskBeforeSave, nullptr);
}

const sigset_t& consoleWaitMask() { return waitMask; }

uint16_t signalThatEndedWait() {
    // A hang-up or a kill outweighs a Ctrl-C: the process is to end by it.
    if (terminationSignal) return kTerminated;
    if (interruptSignal) return kInterrupted;
    return 0;
}

int arrivedTermination() { return terminationSignal; }

bool takeHangUpAsSignal() {
    if (!hangUpEndsRun) return false;
    if (!terminationSignal) terminationSignal = SIGHUP;
    return true;
}

}  // namespace internal
}  // namespace os
