// Each write statement reaches the terminal in one write: strace records the
// editor's writes while a dialogue is typed at a pseudo-terminal.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "support/case_name.h"
#include "support/terminal_dialogue.h"
#include "support/terminal_run.h"
#include "support/editor_under_test.h"

using namespace dialogue;

namespace {

using cases::operator<<;

// One logged call. `result` falls below `asked` when the kernel took only part of the bytes, and
// is -1 when the call failed.
struct Write {
    int fd;
    std::string bytes;
    long asked;
    long result;
};

// The writes in a log of `strace -xx`, each a line
// `write(FD, "\xHH...", ASKED) = RESULT`, every byte as \xHH.
std::vector<Write> writesInLog(const std::string& logPath) {
    std::vector<Write> writes;
    // A log that cannot be read counts as empty, so the caller gets no writes and its comparison
    // with the expected list fails.
    std::istringstream log(readWholeFile(logPath).value_or(""));
    for (std::string line; std::getline(log, line);) {
        // The call is searched for within the line because `strace -f` puts a process id in front
        // of it.
        const size_t call = line.find("write(");
        if (call == std::string::npos) continue;
        Write write{};
        int consumed = 0;
        // `%n` stores how many characters were consumed and does not add to sscanf's count, hence
        // the comparison with 1. For `write(1, "` it stores 10; it stays 0 if the opening quote is
        // not there.
        if (sscanf(line.c_str() + call, "write(%d, \"%n", &write.fd, &consumed) != 1 || consumed == 0) continue;
        const size_t bytesStart = call + static_cast<size_t>(consumed);
        // The next quote is surely the closing one: under `-xx` a quote among the bytes appears as
        // \x22.
        const size_t bytesEnd = line.find('"', bytesStart);
        if (bytesEnd == std::string::npos) continue;
        const std::string escaped = line.substr(bytesStart, bytesEnd - bytesStart);
        // The blank before `=` matches the run of spaces with which strace aligns its results. A
        // line without a numeric result, or with `...` behind a shortened string, does not match
        // and is dropped.
        if (sscanf(line.c_str() + bytesEnd, "\", %ld) = %ld", &write.asked, &write.result) != 2) continue;
        // Four characters make one byte: `\x0d\x0a` gives 0d at offset 2 and 0a at offset 6.
        for (size_t i = 0; i + 4 <= escaped.size(); i += 4) {
            write.bytes += static_cast<char>(std::stoi(escaped.substr(i + 2, 2), nullptr, 16));
        }
        writes.push_back(write);
    }
    return writes;
}

// Being installed is not enough, as a container may forbid tracing; a trial run of `true` tells.
bool straceWorks(const std::string& strace) {
    return runShell(testTemporaryRoot(), strace + " -qq -e trace=none -o /dev/null true").status == 0;
}

// The write statements of a run that opens the upload list, lists it, adds
// the Overview's entry and quits, as they must leave: one write each.
std::vector<std::string> expectedWrites(const std::string& rulerCharacter) {
    std::vector<std::string> writes;
    auto line = [&](const std::string& text) { writes.push_back(text + "\r\n"); };
    auto empty = [&] { writes.push_back("\r\n"); };
    // The ruler leaves one character per write, so a question of width 30 takes 35 writes: blank
    // line, title, "[", 30 characters, "]" and ":". Typed answers are not among them, since the
    // terminal echoes those itself.
    auto ask = [&](const std::string& subject, int width) {
        empty();
        line("Enter the " + subject + " protocol.");
        writes.push_back("[");
        for (int i = 0; i < width; ++i) writes.push_back(rulerCharacter);
        writes.push_back("]\r\n");
        writes.push_back(":");
    };
    line("ORBEK External Protocol Editor - v1.0 by ORBEK Staff");
    empty();
    writes.push_back(kFilePrompt);
    empty();
    empty();
    line("Protcol File: PROT_R.DAT with 1 entries.");
    empty();
    writes.push_back(kCommandPrompt);

    empty();
    line("_#_ _Ltr_ ________Description__________  _________Command Line__________");
    // A list row leaves in two writes: number and letter, then the remainder with the description
    // right-aligned in 30 columns.
    writes.push_back(" 1    Z   ");
    line("           DSZ External Zmodem DSZ.COM port %1 speed %2 sz %3");
    empty();
    writes.push_back(kCommandPrompt);

    empty();
    line("Will be added as #2 to list.");
    empty();
    ask("letter to respresent this", 1);
    empty();
    ask("description of the", 30);
    ask("program name (i.e. DSZ.COM, LYNX.EXE) of this", 12);
    empty();
    empty();
    line("Below show the PARAMETER-ONLY portion of the command line");
    line("Use : %1=Port   %2=Speed   %3=File/Pathname");
    line("(Ex: port=%1 baud=%2 R %3)  Be sure to remember WHICH protocol");
    line("list you are editing and have the command line reflect that.");
    line("(Ex: If you are adding an UPLOAD, you may have to type \"R\" or");
    line("\"RZ\" on the command line.  A seperate entry must be made for");
    line("other operations.");
    ask("command line format for the", 60);
    empty();
    // Description and program name repeat the answers in `kTypicalAdd`, so the two must change
    // together.
    line("Xmodem via DSZ added.  [S]ave to make permanent.");
    line("Be sure that DSZ.COM exists in your ORBEK directory.");
    empty();
    writes.push_back(kCommandPrompt);

    empty();
    line("Done: Returning to DOS");
    return writes;
}

struct WritesCase {
    const char* name;
    std::string locale;
    std::string rulerCharacter;  // as the terminal gets it
};


class TerminalWrites : public testing::TestWithParam<WritesCase> {};

}  // namespace

TEST_P(TerminalWrites, OneWritePerWriteStatement) {
    SKIP_UNLESS_THIS_BUILDS_EDITOR("strace's log of writes");
    const std::string strace = findProgram("strace");
    if (strace.empty()) GTEST_SKIP() << "strace is not installed: the writes are not counted";
    if (!straceWorks(strace)) GTEST_SKIP() << "strace cannot trace here: the writes are not counted";

    // The log has a folder of its own, which keeps it out of the one the editor works in.
    HostFolder logFolder;
    const std::string logPath = logFolder.pathOf("writes.log");
    HostFolder host;
    // `-s 100000` matters: by default strace shortens strings to 32 bytes, and `writesInLog` would
    // drop those lines.
    TerminalRun terminal(host, {.locale = GetParam().locale,
                                .wrapper = {strace, "-f", "-qq", "-e", "trace=write", "-e", "signal=none", "-xx",
                                            "-s", "100000", "-o", logPath}});
    const std::vector<Step> listAddQuit =
        joined(joined({{kFilePrompt, "r"}, {kCommandPrompt, "l"}}, kTypicalAdd), {{kCommandPrompt, "q"}});
    ASSERT_EQ(typeAnswers(terminal, listAddQuit), "");
    ASSERT_EQ(terminal.waitForExit(), 0);

    std::vector<std::string> toTerminal;
    for (const Write& write : writesInLog(logPath)) {
        // Only standard output counts; writes to files or to standard error are passed over.
        if (write.fd != 1) continue;
        EXPECT_EQ(write.result, write.asked) << testing::PrintToString(write.bytes);
        toTerminal.push_back(write.bytes);
    }
    // Comparing element by element catches what the joined text would hide: "]" and "\r\n" sent
    // separately make one element too many.
    EXPECT_EQ(toTerminal, expectedWrites(GetParam().rulerCharacter));
}

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalWrites,
                         testing::Values(WritesCase{"Utf8Locale", "C.UTF-8", kRulerGlyph},
                                         WritesCase{"CLocale", "C", "\xC4"}),
                         CaseName());
