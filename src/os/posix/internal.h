// What the files of the POSIX layer share among themselves; nothing above
// the layer includes this.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>

#include "console/error_reasons.h"
#include "os/result.h"
#include "store/file_names.h"

namespace os {

// No descriptor: one that is closed, or that a call did not give (kNoFile's
// value).
constexpr int kNoDescriptor = -1;

}  // namespace os

namespace os::internal {

// A handle of the interface is a descriptor here.
inline int fdOf(FileHandle file) { return static_cast<int>(file.value); }
inline FileHandle handleOf(int fd) { return FileHandle{fd}; }
// A call's result whose value is a descriptor (kNoDescriptor's -1 among them).
inline HandleResult handleResult(Result result) { return {handleOf(result.value), result.error}; }

// The editor's error number for an errno value.
uint16_t errorNumberOf(int errnoValue);
// The same for the errno of the call that just failed.
uint16_t lastError();

// The reason of a failure, kept for the commands' messages
// (console/error_reasons.h).
using errors::failWith;
using errors::noteReason;

// The signal mask in force while the editor waits for the console: the mask
// found at start, with the signals that the editor catches let through.
const sigset_t& consoleWaitMask();
// After a wait: kInterrupted or kTerminated when a signal ended it, else 0.
uint16_t signalThatEndedWait();
// The hang-up or kill that has come (SIGHUP or SIGTERM), else 0.
int arrivedTermination();
// A terminal of the console hung up: noted as a SIGHUP that came, and true,
// when a SIGHUP would end the run; false when it would not (ignored or held
// back at start), and then the hang-up is the end of the input.
bool takeHangUpAsSignal();

// Fills `count` (at most kMaxRandomLetters) letters and digits that nobody
// can guess, for the name of a new file.
constexpr int kMaxRandomLetters = 16;
void fillRandomLetters(char* letters, int count);

// "/proc/self/fd/N" for the descriptor `fd`, into `path` of this many bytes:
// the name by which the open file itself is reached again.
constexpr size_t kDescriptorPathRoom = 32;
void formDescriptorPath(int fd, char* path);

// Takes the one editor's lock on the open file `fd` (os::lockFile).
uint16_t lockDescriptor(int fd);

// Removes the name of a new file that is not yet in place, if it has one:
// the last thing before the process ends.
void removeUnfinishedName();
// Removes the private text file of an edit, unless it is to be kept.
void removeTextFile();

// While a file is being replaced, the signals whose default action would end
// or stop the process (SIGUSR1, SIGALRM, SIGTSTP and their kind) are held
// back; each takes effect once the replacement is over.
void holdSaveSignals();
void releaseSaveSignals();

}  // namespace os::internal

namespace os::internal {

// Reads the names of a folder a buffer at a time, allocating nothing.
struct FolderScan {
    int fd;        // the folder, open for reading
    long filled;   // bytes of entries in the buffer
    long next;     // offset of the next entry in it
    uint16_t error;  // of a read of the folder that failed, 0 for none
    alignas(8) char buffer[4096];
};

// Starts at the first name of the open folder `fd` (the scan does not own it).
void startFolderScan(FolderScan& scan, int fd);
// The next name, "." and ".." included; nullptr at the end or when the
// folder cannot be read further (then `error` says why).
const char* nextFolderName(FolderScan& scan);

// True when the names are the same but for the case of ASCII letters.
using store::names::sameNameButCase;

}  // namespace os::internal
