#include "support/editor_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "support/editor_under_test.h"

namespace {

// A descriptor closed when the object goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

int memoryFile(const char* name) {
    const int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) throw std::runtime_error(std::string("memfd_create: ") + strerror(errno));
    return fd;
}

void writeAll(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) throw std::runtime_error(std::string("cannot give the input: ") + strerror(errno));
        done += static_cast<size_t>(put);
    }
}

void makePipe(Descriptor& readEnd, Descriptor& writeEnd) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + strerror(errno));
    readEnd.reset(ends[0]);
    writeEnd.reset(ends[1]);
}

// Reads the pipe until every writer has closed it, or the deadline.
std::string readUntilEnd(int fd, Deadline deadline) {
    std::string bytes;
    char chunk[65536];
    while (pollUntil(fd, POLLIN, deadline)) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        bytes.append(chunk, static_cast<size_t>(got));
    }
    return bytes;
}

// wine finds the prefix's running wineserver through TMPDIR: a run of the
// Windows build with a TMPDIR of its own would start a second server for
// the same prefix, and boot the prefix anew in it, which costs a second of
// processor time and shares no lock or handle with the first. The Windows
// build takes its temporary folder from TMP, which textFolderSetting gives.
void refuseTmpdirForTheWindowsBuild(const RunOptions& options) {
    if (!editorIsWindowsBuild() || !options.editor.empty()) return;
    for (const std::string& setting : options.environment) {
        if (setting.starts_with("TMPDIR=")) {
            throw std::invalid_argument("a run of the Windows build sets " + setting +
                                        ": wine would start a second wineserver; use textFolderSetting");
        }
    }
}

}  // namespace

ChildSpec editorSpec(const HostFolder& host, const RunOptions& options) {
    refuseTmpdirForTheWindowsBuild(options);
    ChildSpec spec{.command = options.editor.empty() ? editorCommand() : options.editor,
                   .folder = host.path(),
                   .environment = options.environment,
                   .unprivileged = options.unprivileged,
                   .fileSizeLimit = options.fileSizeLimit,
                   .apart = options.apart};
    // An editor run by an emulator or a loader is opened by that program,
    // after child-setup has given up root's rights.
    if (options.editor.empty() && editorCommand().size() > 1) spec.reachable = editorProgram();
    spec.command.insert(spec.command.end(), options.arguments.begin(), options.arguments.end());
    return spec;
}

bool canRunUnprivileged() {
    static const bool can = [] {
        if (geteuid() != 0) return true;
        HostFolder host;
        ChildProcess probe({.command = {findProgram("true")}, .folder = host.path(), .unprivileged = true});
        return probe.wait(deadlineIn(kRunTimeoutSeconds)).exitStatus == 0;
    }();
    return can;
}

RunResult runEditor(const HostFolder& host, const RunOptions& options) {
    ChildSpec spec = editorSpec(host, options);
    Descriptor input;
    Descriptor inputWriter;
    Descriptor output;
    Descriptor outputReader;
    const Descriptor errors(memoryFile("stderr"));
    switch (options.inputKind) {
        case InputKind::file:
            input.reset(memoryFile("stdin"));
            writeAll(input.get(), options.input);
            lseek(input.get(), 0, SEEK_SET);
            break;
        case InputKind::pipe:
            // The whole input is in the pipe before the editor starts, so
            // nothing is written to an editor that may have stopped.
            makePipe(input, inputWriter);
            if (options.input.size() > 65536) fcntl(inputWriter.get(), F_SETPIPE_SZ, static_cast<int>(options.input.size()));
            writeAll(inputWriter.get(), options.input);
            inputWriter.reset();
            break;
        case InputKind::folder: input.reset(open(host.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); break;
        case InputKind::closed: break;
    }
    switch (options.outputKind) {
        case OutputKind::file: output.reset(memoryFile("stdout")); break;
        case OutputKind::pipe:
        case OutputKind::closedPipe: makePipe(outputReader, output); break;
        case OutputKind::devFull: output.reset(open("/dev/full", O_WRONLY | O_CLOEXEC)); break;
        case OutputKind::closed: break;
    }
    // Gone before the editor starts, so that its very first write fails.
    if (options.outputKind == OutputKind::closedPipe) outputReader.reset();
    spec.input = options.inputKind == InputKind::closed ? ChildSpec::kClosed : input.get();
    spec.output = options.outputKind == OutputKind::closed ? ChildSpec::kClosed : output.get();
    spec.errors = errors.get();

    const Deadline deadline = deadlineIn(options.timeoutSeconds);
    RunResult result;
    ChildProcess editor(spec);
    if (outputReader.get() >= 0) {
        output.reset();  // the editor holds the only writing end now
        result.output = readUntilEnd(outputReader.get(), deadline);
    }
    const ChildEnd end = editor.wait(deadline);
    result.exitStatus = end.exitStatus;
    result.signal = end.signal;
    result.timedOut = end.timedOut;
    result.timeoutNote = end.timeoutNote;
    if (options.outputKind == OutputKind::file) result.output = readWholeDescriptor(output.get());
    result.errorOutput = readWholeDescriptor(errors.get());
    return result;
}
