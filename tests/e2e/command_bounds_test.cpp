// What the commands (and the dialogue) do with input that never ends, files
// that are no regular files, very large files, and signals: each is refused
// or stopped at once, and FILE stays as it was.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "support/case_name.h"
#include "support/dialogue_texts.h"
#include "support/editor_process.h"
#include "support/editor_run.h"
#include "support/editor_under_test.h"
#include "support/fault_support.h"
#include "support/terminal_run.h"

namespace {

using cases::operator<<;

// --- Files that are no regular files --------------------------------------------

struct SpecialFileCase {
    const char* name;
    std::vector<std::string> arguments;  // FIFO stands for a FIFO in the host folder that nobody writes
    const char* message;                 // on standard error
    InputKind input = InputKind::file;
};

const SpecialFileCase kSpecialFiles[] = {
    {"ExportOfAFifo", {"export", "FIFO"}, "protocol-editor: FIFO: Not a regular file: a FIFO\n"},
    {"CheckOfAFifo", {"check", "FIFO"}, "protocol-editor: FIFO: Not a regular file: a FIFO\n"},
    {"ExportOfDevZero", {"export", "/dev/zero"}, "protocol-editor: /dev/zero: Not a regular file: a character device\n"},
    {"CheckOfDevZero", {"check", "/dev/zero"}, "protocol-editor: /dev/zero: Not a regular file: a character device\n"},
    {"CheckOfAFolder", {"check", "."}, "protocol-editor: .: Is a directory\n"},
    {"CheckWithoutFilesOfAFifoNamedSo", {"check"}, "protocol-editor: PROT_U.DAT: Not a regular file: a FIFO\n"},
    {"CheckOfStandardInputAsAPipe", {"check", "/dev/stdin"}, "protocol-editor: /dev/stdin: Not a regular file: a FIFO\n", InputKind::pipe},
};

class SpecialFile : public testing::TestWithParam<SpecialFileCase> {};

// Refused at once, with 5 and what the file is: the open itself does not
// wait for a writer that never comes, and nothing is read.
TEST_P(SpecialFile, IsRefusedAtOnceWithoutWaiting) {
    if (std::string(GetParam().message).find("Not a regular file") != std::string::npos) {
        SKIP_FOR_THE_WINDOWS_BUILD(kLinuxSpecialFile);
    }
    HostFolder host;
    ASSERT_EQ(mkfifo(host.pathOf("FIFO").c_str(), 0666), 0);
    ASSERT_EQ(mkfifo(host.pathOf("PROT_U.DAT").c_str(), 0666), 0);
    const RunResult run = runEditor(host, {.input = "", .inputKind = GetParam().input, .arguments = GetParam().arguments});
    EXPECT_FALSE(run.timedOut) << run.timeoutNote;
    EXPECT_EQ(run.exitStatus, 5);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errorOutput, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Commands, SpecialFile, testing::ValuesIn(kSpecialFiles), CaseName());

// --- A file of some terabytes --------------------------------------------------------

// A sparse file far larger than anything could read in a test's time: check
// reads its first 121 records and takes the rest from its size; export
// stops after the list's 120 and one more.
TEST(Commands, AHugeSparseFileIsNotReadWhole) {
    HostFolder host;
    const off_t size = off_t{4} << 40;  // 4 TiB: 41,491,004,821 records and 78 bytes
    const int fd = open(host.pathOf("PROT_R.DAT").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    const bool grown = ftruncate(fd, size) == 0;
    close(fd);
    if (!grown) GTEST_SKIP() << "the test folder's file system takes no sparse file of 4 TiB";

    const RunResult checked = runEditor(host, {.input = "", .arguments = {"check", "PROT_R.DAT"}});
    EXPECT_FALSE(checked.timedOut) << checked.timeoutNote;
    EXPECT_EQ(checked.exitStatus, 1);
    EXPECT_EQ(checked.output,
              "PROT_R.DAT: size 4398046511104 is not a multiple of 106: a partial record starts at byte 4398046511026\n"
              "PROT_R.DAT: 41491004821 records, at most 120\n");

    const RunResult exported = runEditor(host, {.input = "", .arguments = {"export", "PROT_R.DAT"}});
    EXPECT_EQ(exported.exitStatus, 107);
    EXPECT_EQ(exported.output, "");
}

// A file of many faulty records: those of the first 121 are named, the
// count says the rest.
TEST(Commands, CheckNamesTheFaultsOfTheFirstRecordsOnly) {
    HostFolder host;
    std::string content;
    std::string faulty = defaultRecord();
    faulty[1] = 31;
    for (int i = 0; i < 2000; ++i) content += faulty;
    host.write("PROT_R.DAT", content);
    const RunResult run = runEditor(host, {.input = "", .arguments = {"check", "PROT_R.DAT"}});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 122);
    EXPECT_NE(run.output.find("PROT_R.DAT: record 121: description: length 31, at most 30\n"), std::string::npos);
    EXPECT_EQ(run.output.find("record 122:"), std::string::npos);
    EXPECT_TRUE(run.output.ends_with("PROT_R.DAT: 2000 records, at most 120\n"));
}

// --- Input that never ends ---------------------------------------------------------------

// A child of the editor with /dev/zero as its standard input and its output
// read through a pipe, signalled once its first prompt has come (so its
// handlers are in place).
struct EndlessRun {
    int exitStatus;
    int signal;
    bool timedOut;
    std::string output;
};

EndlessRun runOnDevZero(const HostFolder& host, const std::vector<std::string>& arguments, const std::string& awaited,
                        int signalNumber) {
    ChildSpec spec = editorSpec(host, {.arguments = arguments});
    const int input = open("/dev/zero", O_RDONLY | O_CLOEXEC);
    int ends[2];
    if (input < 0 || pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("cannot open /dev/zero or a pipe");
    spec.input = input;
    spec.output = ends[1];
    spec.errors = ends[1];
    ChildProcess child(spec);
    close(input);
    close(ends[1]);
    const Deadline deadline = deadlineIn(kRunTimeoutSeconds);
    std::string output;
    char chunk[4096];
    while (output.find(awaited) == std::string::npos && pollUntil(ends[0], POLLIN, deadline)) {
        const ssize_t got = read(ends[0], chunk, sizeof chunk);
        if (got <= 0) break;
        output.append(chunk, static_cast<size_t>(got));
    }
    if (output.find(awaited) != std::string::npos && signalNumber != 0) child.sendSignal(signalNumber);
    while (pollUntil(ends[0], POLLIN, deadline)) {
        const ssize_t got = read(ends[0], chunk, sizeof chunk);
        if (got <= 0) break;
        output.append(chunk, static_cast<size_t>(got));
    }
    close(ends[0]);
    const ChildEnd end = child.wait(deadline);
    return {end.exitStatus, end.signal, end.timedOut, output};
}

TEST(Commands, ImportOfAnInputWithoutLineEndsStopsAtTheLineBound) {
    HostFolder host;
    host.write("PROT_R.DAT", defaultRecord());
    const EndlessRun run = runOnDevZero(host, {"import", "PROT_R.DAT"}, "", 0);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.output, "protocol-editor: line 1: longer than 1024 bytes\n");
    EXPECT_EQ(host.read("PROT_R.DAT"), defaultRecord());
}

struct SignalCase {
    const char* name;
    int signalNumber;
    int exitStatus;  // -1: the editor ends by the signal
};

const SignalCase kSignals[] = {
    {"CtrlC", SIGINT, 255},
    {"CtrlBackslash", SIGQUIT, 255},
    {"HangUp", SIGHUP, -1},
    {"Kill", SIGTERM, -1},
};

class DialogueOnEndlessInput : public testing::TestWithParam<SignalCase> {};

// The first answer never ends (NULs, no CR): the signal still ends the run
// as it would at the prompt, though no read ever waits.
TEST_P(DialogueOnEndlessInput, EndsByTheSignal) {
    const SignalCase& c = GetParam();
    if (c.signalNumber == SIGQUIT) SKIP_FOR_THE_WINDOWS_BUILD("a Windows console has no Ctrl-\\ (SIGQUIT)");
    HostFolder host;
    const EndlessRun run = runOnDevZero(host, {}, kFilePrompt, c.signalNumber);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitStatus, c.exitStatus);
    EXPECT_EQ(run.signal, c.exitStatus == -1 ? c.signalNumber : 0);
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
}

INSTANTIATE_TEST_SUITE_P(Commands, DialogueOnEndlessInput, testing::ValuesIn(kSignals), CaseName());

// Import ended by the signal of `c`, FILE as it was, nothing beside it.
void expectImportEndedBy(const SignalCase& c, const RunResult& run, const HostFolder& host) {
    EXPECT_EQ(run.exitStatus, c.exitStatus);
    EXPECT_EQ(run.signal, c.exitStatus == -1 ? c.signalNumber : 0);
    EXPECT_EQ(run.errorOutput, "");
    EXPECT_EQ(host.read("PROT_R.DAT"), defaultRecord());
    EXPECT_EQ(host.listing(), "PROT_R.DAT");
}

class ImportWaitingForItsText : public testing::TestWithParam<SignalCase> {};

// A signal while import waits for its text ends it there: FILE as it was,
// nothing beside it, and the lock gone with the process (a dialogue loads
// the file afterwards).
TEST_P(ImportWaitingForItsText, EndsByTheSignalAndLeavesTheFile) {
    SKIP_FOR_THE_WINDOWS_BUILD(kSyscallUnderWine);
    const SignalCase& c = GetParam();
    HostFolder host;
    host.write("PROT_R.DAT", defaultRecord());
    EditorProcess import(host, {.input = "X\tXmodem\tDSZ.COM\t sx %3\n", .arguments = {"import", "PROT_R.DAT"}});
    ASSERT_TRUE(import.waitUntilReading());
    import.sendSignal(c.signalNumber);
    expectImportEndedBy(c, import.finish(), host);
}

INSTANTIATE_TEST_SUITE_P(Commands, ImportWaitingForItsText, testing::ValuesIn(kSignals), CaseName());

class ImportReadingItsText : public testing::TestWithParam<SignalCase> {};

// The whole text is in the pipe and the pipe closed: import's wait never
// waits. The injector holds it up in that wait, and the signal comes then:
// import ends by it as it reads the text, and FILE is left as it was.
TEST_P(ImportReadingItsText, EndsByTheSignalBeforeFileIsReplaced) {
    SKIP_UNLESS_THIS_BUILDS_EDITOR("the failure injector");
    const SignalCase& c = GetParam();
    HostFolder host;
    host.write("PROT_R.DAT", defaultRecord());
    const InjectorPause pause("ppoll");
    EditorProcess import(host, {.input = "X\tXmodem\tDSZ.COM\t sx %3\n",
                                .arguments = {"import", "PROT_R.DAT"},
                                .environment = pause.environment()});
    import.closeInput();
    ASSERT_TRUE(pause.waitUntilPaused());
    import.sendSignal(c.signalNumber);
    pause.release();
    expectImportEndedBy(c, import.finish(), host);
}

INSTANTIATE_TEST_SUITE_P(Commands, ImportReadingItsText, testing::ValuesIn(kSignals), CaseName());

// A terminal as import's standard input is refused before anything is
// read or touched: Ctrl-D there would have emptied the list.
TEST(Commands, ImportAtATerminalIsRefusedAtOnce) {
    SKIP_FOR_THE_WINDOWS_BUILD(kTerminalUnderWine);
    HostFolder host;
    host.write("PROT_R.DAT", defaultRecord());
    TerminalRun terminal(host, {.echo = false, .wrapper = {findProgram("sh"), "-c", "exec \"$0\" import PROT_R.DAT"}});
    EXPECT_EQ(terminal.waitForExit(), 1);
    EXPECT_NE(terminal.transcript().find("standard input is a terminal"), std::string::npos) << terminal.transcript();
    EXPECT_NE(terminal.transcript().find("protocol-editor edit FILE"), std::string::npos) << terminal.transcript();
    EXPECT_EQ(host.read("PROT_R.DAT"), defaultRecord());
}

}  // namespace

namespace {

// Records whose three texts all have length bytes past their rooms: three
// fault lines each.
std::string faultyRecords(int count) {
    std::string one = defaultRecord();
    one[1] = 31;
    one[32] = 13;
    one[45] = 61;
    std::string records;
    for (int i = 0; i < count; ++i) records += one;
    return records;
}

class CheckWaitingForItsReader : public testing::TestWithParam<SignalCase> {};

// More fault lines than a pipe holds, to a reader that does not read yet:
// check waits for the pipe, and a signal ends it there.
TEST_P(CheckWaitingForItsReader, EndsByTheSignal) {
    SKIP_FOR_THE_WINDOWS_BUILD(kSyscallUnderWine);
    const SignalCase& c = GetParam();
    HostFolder host;
    for (const char* name : {"A.DAT", "B.DAT", "C.DAT", "D.DAT"}) host.write(name, faultyRecords(121));
    EditorProcess check(host, {.outputKind = OutputKind::pipe, .arguments = {"check", "A.DAT", "B.DAT", "C.DAT", "D.DAT"}});
    ASSERT_TRUE(check.waitUntilReading()) << "check does not wait for its reader";
    check.sendSignal(c.signalNumber);
    const RunResult run = check.finish();
    EXPECT_EQ(run.exitStatus, c.exitStatus);
    EXPECT_EQ(run.signal, c.exitStatus == -1 ? c.signalNumber : 0);
    EXPECT_EQ(run.errorOutput, "");
}

INSTANTIATE_TEST_SUITE_P(Commands, CheckWaitingForItsReader, testing::ValuesIn(kSignals), CaseName());

// More fault lines than a terminal holds (more than a pipe), to a terminal
// that nobody reads; once they have begun to come, the terminal hangs up. It
// sends no signal (it is not check's controlling terminal): the failed write
// tells of the hang-up, and check ends by SIGHUP as that signal would end it.
TEST(Commands, CheckWritingToATerminalThatHangsUpEndsBySighup) {
    SKIP_FOR_THE_WINDOWS_BUILD(kTerminalUnderWine);
    HostFolder host;
    std::vector<std::string> arguments = {"check"};
    for (const char letter : std::string("ABCDEFGHIJKL")) {
        arguments.push_back(std::string(1, letter) + ".DAT");
        host.write(arguments.back(), faultyRecords(121));
    }
    TerminalRun terminal(host, {.echo = false, .arguments = arguments, .controlling = false});
    ASSERT_TRUE(terminal.waitForUnreadOutput());
    terminal.hangUp();
    EXPECT_EQ(terminal.waitForExit(), -1);
    EXPECT_EQ(terminal.exitSignal(), SIGHUP);
}

}  // namespace
