/*
 * Puts the console streams on pipes before each test, and closes the pipes after it, so that a
 * test can supply input and read back output within one process.
 */
#include "support/console_pipes.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "console/pending_error.h"
#include "console/streams.h"

using namespace console;

void ConsolePipes::SetUp() {
    takeIoResult();
    if (pipe(outputPipe_) != 0) throw std::runtime_error("pipe");
    // takeOutput reads until nothing is left. On a blocking pipe whose write end is still open,
    // its last read would hang.
    fcntl(outputPipe_[0], F_SETFL, O_NONBLOCK);
    openOutputStream(os::FileHandle{outputPipe_[1]});
    giveInput("");
}

void ConsolePipes::TearDown() {
    takeIoResult();
    close(inputEnd_);
    close(outputPipe_[0]);
    close(outputPipe_[1]);
}

void ConsolePipes::giveInput(const std::string& bytes) {
    if (inputEnd_ >= 0) close(inputEnd_);
    int inputPipe[2];
    if (pipe(inputPipe) != 0) throw std::runtime_error("pipe");
    // A test's input is far smaller than what a pipe holds.
    if (write(inputPipe[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        throw std::runtime_error("input pipe");
    }
    // With the write end closed, the reader meets the end of input right after the bytes.
    close(inputPipe[1]);
    inputEnd_ = inputPipe[0];
    openInputStream(os::FileHandle{inputEnd_});
}

std::string ConsolePipes::takeOutput() {
    std::string bytes;
    char chunk[4096];
    for (ssize_t n; (n = read(outputPipe_[0], chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<size_t>(n));
    return bytes;
}

void ConsolePipes::reportToStandardError() { openOutputStream(os::standardError()); }
