// The Windows build (tests/wine_stage.cmake builds it under windows/ and
// runs the dialogue's cases against it under wine64): a static 64-bit
// program that needs nothing but what every Windows has, and, run under
// wine, an editor that shares its lock and its journals with the Linux one
// on the same folder, and refuses Windows' device names before it opens
// anything.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/child_process.h"
#include "support/dialogue_texts.h"
#include "support/editor_process.h"
#include "support/editor_run.h"
#include "support/editor_under_test.h"
#include "support/records.h"
#include "support/reports.h"
#include "support/terminal_run.h"
#include "support/torn_saves.h"

namespace {

using cases::operator<<;

constexpr int kStoreFile = 0x0101;  // store/protocol_file.cpp

const std::string kWindowsEditor = std::string(EDITOR_BUILD_DIR) + "/windows/protocol-editor.exe";
const std::string kLinuxEditor = EDITOR_PATH;

}  // namespace

// Checked on the program itself, as objdump shows it: a static link leaves
// no DLL of mingw-w64's (libstdc++, libgcc, winpthread) to ship beside it;
// it needs KERNEL32, msvcrt and ADVAPI32 (the owners and DACLs of files),
// which every Windows has.
TEST(WindowsCrossBuild, IsAStatic64BitProgramThatImportsOnlySystemLibraries) {
    const std::string objdump = findProgram("x86_64-w64-mingw32-objdump");
    if (objdump.empty()) GTEST_SKIP() << "x86_64-w64-mingw32-objdump is not installed: no Windows build here";
    if (access(kWindowsEditor.c_str(), R_OK) != 0) {
        GTEST_SKIP() << "no " << kWindowsEditor << ": the Windows build is made where wine64 is installed too";
    }
    const ShellResult dump = runShell(".", objdump + " -p " + kWindowsEditor);
    ASSERT_EQ(dump.status, 0) << dump.errors;
    EXPECT_NE(dump.output.find("Magic\t\t\t020b\t(PE32+)"), std::string::npos) << dump.output.substr(0, 400);
    std::vector<std::string> imported;
    for (size_t at = dump.output.find("DLL Name: "); at != std::string::npos; at = dump.output.find("DLL Name: ", at + 1)) {
        imported.push_back(dump.output.substr(at + 10, dump.output.find('\n', at) - at - 10));
    }
    EXPECT_EQ(imported, (std::vector<std::string>{"ADVAPI32.dll", "KERNEL32.dll", "msvcrt.dll"}));
}

// The one editor's lock of each build is seen by the other (wine's byte
// locks are the Linux file system's own): whichever holds the list, the
// other is refused with 32 and the holder saves undisturbed.
struct SharedLockCase {
    const char* name;
    bool linuxHolds;  // the Linux editor holds the list, the Windows one is refused
};

class WindowsBuildLock : public testing::TestWithParam<SharedLockCase> {};

TEST_P(WindowsBuildLock, IsSharedWithTheLinuxEditor) {
    SKIP_UNLESS_THE_WINDOWS_BUILD();
    const bool linuxHolds = GetParam().linuxHolds;
    const std::vector<std::string> holderEditor = linuxHolds ? std::vector<std::string>{kLinuxEditor} : editorCommand();
    const std::vector<std::string> refusedEditor = linuxHolds ? editorCommand() : std::vector<std::string>{kLinuxEditor};
    HostFolder host;
    const std::string old = numberedRecords(2);
    host.write("PROT_R.DAT", old);
    host.write("PROT_S.DAT", defaultRecord());
    EditorProcess holder(host, {.input = crlf({"r", "d", "1", "y"}), .outputKind = OutputKind::pipe,
                                .editor = holderEditor});
    ASSERT_TRUE(holder.waitForOutput("[S]ave to make permanent.\r\n\r\n" + kCommandPrompt)) << holder.outputSoFar();

    const RunResult refused = runEditor(host, {.input = crlf({"r", "q"}), .editor = refusedEditor});
    EXPECT_EQ(refused.exitStatus, 32) << refused.output;
    EXPECT_EQ(refused.output.rfind(kBannerAndPrompt + reportStart(32, kStoreFile), 0), 0u) << refused.output;
    EXPECT_EQ(host.read("PROT_R.DAT"), old);

    holder.send(crlf({"s", "q"}));
    const RunResult saved = holder.finish();
    EXPECT_EQ(saved.exitStatus, 0) << saved.output;
    EXPECT_EQ(host.read("PROT_R.DAT"), old.substr(106));
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowsBuildLock,
                         testing::Values(SharedLockCase{"LinuxEditorHolds", true},
                                         SharedLockCase{"WindowsEditorHolds", false}),
                         CaseName());

// A save that the Linux editor left unfinished (its journal, and the list
// torn part-way) is finished by the Windows editor, and the other way: the
// journal is the same file on both systems.
struct JournalCase {
    const char* name;
    bool linuxFinishes;  // the Linux editor finishes it, after the Windows build made the list
};

class WindowsBuildJournal : public testing::TestWithParam<JournalCase> {};

TEST_P(WindowsBuildJournal, LeftByOneSystemIsFinishedByTheOther) {
    SKIP_UNLESS_THE_WINDOWS_BUILD();
    HostFolder host;
    const std::string old = numberedRecords(3);
    const std::string saved = numberedRecords(1);
    // The file as a cut write of the save leaves it: the new first record,
    // the rest still the old.
    host.write("PROT_R.DAT", saved + old.substr(106));
    host.write("PROT_S.DAT", defaultRecord());
    host.write("PROT_R.DAT.Ab3dE6gH9jK2.journal", journalOf(saved, old));
    // Written by its owner alone, as an editor leaves it (one that others may
    // write is not trusted).
    ASSERT_EQ(chmod(host.pathOf("PROT_R.DAT.Ab3dE6gH9jK2.journal").c_str(), 0600), 0);
    const std::vector<std::string> finisher =
        GetParam().linuxFinishes ? std::vector<std::string>{kLinuxEditor} : editorCommand();

    const RunResult run = runEditor(host, {.input = crlf({"r", "q"}), .editor = finisher});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(host.read("PROT_R.DAT"), saved);
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowsBuildJournal,
                         testing::Values(JournalCase{"WindowsEditorFinishes", false},
                                         JournalCase{"LinuxEditorFinishes", true}),
                         CaseName());

// The names of Windows' devices, with any extension and in any case, name
// the device in every folder (COM1 is a host's modem): refused with 5 by
// name, before anything is opened, also where a file of that name exists.
class WindowsBuildDeviceName : public testing::TestWithParam<const char*> {};

TEST_P(WindowsBuildDeviceName, IsRefusedWith5BeforeAnythingIsOpened) {
    SKIP_UNLESS_THE_WINDOWS_BUILD();
    HostFolder host;
    const std::string name = GetParam();
    host.write(name, numberedRecords(1));
    const RunResult run = runEditor(host, {.arguments = {"export", name}});
    EXPECT_EQ(run.exitStatus, 5) << run.errorOutput;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errorOutput, "protocol-editor: " + name + ": A device name, not a file\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowsBuildDeviceName,
                         testing::Values("CON", "nul", "Aux.dat", "COM1", "lpt9.txt", "PRN .DAT"));


// A name on the command line may be any Unicode: the program's manifest
// makes the C run-time's command line UTF-8, and the files are opened by
// their UTF-16 names.
TEST(WindowsBuildName, OnTheCommandLineMayBeAnyUnicode) {
    SKIP_UNLESS_THE_WINDOWS_BUILD();
    HostFolder host;
    const std::string name = "\xc3\x9c" "n" "\xc3\xaf" "c" "\xc3\xb6" "d" "\xc3\xa9" "\xe2\x82\xac" ".DAT";  // Ünïcödé€.DAT
    host.write(name, defaultRecord());
    const RunResult exported = runEditor(host, {.arguments = {"export", name}});
    EXPECT_EQ(exported.exitStatus, 0) << exported.errorOutput;
    EXPECT_EQ(exported.output, "Z\tDSZ External Zmodem\tDSZ.COM\t port %1 speed %2 sz %3\n");
}

// What the Windows build writes is the Linux build's, byte for byte, where
// Windows reads the answer otherwise than Linux: a file letter that is a
// separator, a drive's colon or a wildcard of Windows' names, a control
// character, or a byte past ASCII (a code page 437 character, no UTF-8); the command
// line's texts; a list that is not there (its report and status 2). Each row
// runs both builds on the same folder and input and compares their status
// and both streams.
namespace {

using cases::operator<<;

struct SameAsLinuxCase {
    const char* name;
    std::string input;                   // the dialogue's answers
    std::vector<std::string> arguments;  // the command line
};

std::vector<SameAsLinuxCase> sameAsLinuxCases() {
    std::vector<SameAsLinuxCase> cases;
    const char* letterNames[][2] = {{"\\", "Backslash"}, {"/", "Slash"},    {":", "Colon"},
                                    {"*", "Star"},       {"?", "Question"}, {"\"", "Quote"},
                                    {"<", "Less"},       {">", "Greater"},  {"|", "Bar"},
                                    {"\x01", "ControlA"}, {"\x82", "EAcute"}, {"\xC3", "LeadByte"},
                                    {"\xFF", "Byte255"}};
    for (const auto& [letter, name] : letterNames) {
        cases.push_back({name, crlf({letter, "q"}), {}});
    }
    cases.push_back({"Help", "", {"--help"}});
    cases.push_back({"Version", "", {"--version"}});
    cases.push_back({"UnknownCommand", "", {"expor", "PROT_R.DAT"}});
    cases.push_back({"MissingList", crlf({"u"}), {}});
    return cases;
}

}  // namespace

class WindowsBuildSameAsLinux : public testing::TestWithParam<SameAsLinuxCase> {};

TEST_P(WindowsBuildSameAsLinux, WritesWhatTheLinuxBuildWrites) {
    SKIP_UNLESS_THE_WINDOWS_BUILD();
    const SameAsLinuxCase& c = GetParam();
    HostFolder host;
    host.write("PROT_R.DAT", defaultRecord());
    host.write("PROT_S.DAT", defaultRecord());
    const RunResult linux = runEditor(host, {.input = c.input, .arguments = c.arguments, .editor = {kLinuxEditor}});
    const RunResult windows = runEditor(host, {.input = c.input, .arguments = c.arguments});
    EXPECT_EQ(windows.exitStatus, linux.exitStatus);
    EXPECT_EQ(windows.output, linux.output);
    EXPECT_EQ(windows.errorOutput, linux.errorOutput);
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowsBuildSameAsLinux, testing::ValuesIn(sameAsLinuxCases()), CaseName());

// Ctrl-C typed at a console (wine's, on a terminal) ends the run with 255
// and no report, and the list stays as it was. Ctrl-Break, which wine
// cannot produce, and Ctrl-C during a save (held back until the save is
// done), which needs the failure injector to stop a save part-way, are for
// a Windows machine (doc/DEVELOPMENT.md). Wine's console adds its cursor
// escapes to the prompt: its words are looked for among them.
TEST(WindowsBuildConsoleInterrupt, CtrlCEndsTheRunWith255AndNoReport) {
    SKIP_UNLESS_THE_WINDOWS_BUILD();
    // Seen in about one run in a hundred, under load and not: the run ends
    // by SIGKILL, or with 1, where it ends with 255 in the others. The
    // piped cases' SIGINT, which wine turns into the same Ctrl-C event, is
    // taken by the same handler and ends with 255 every time
    // (Prompts/InterruptAtAPrompt).
    SKIP_FOR_THE_WINDOWS_BUILD("a terminal's Ctrl-C reaches both wine's console host (conhost.exe) and the program "
                               "as SIGINT, and now and then the program is killed or ends with 1 before its own "
                               "end: a console's Ctrl-C is for a Windows machine (doc/DEVELOPMENT.md)");
    HostFolder host;
    host.write("PROT_R.DAT", defaultRecord());
    host.write("PROT_S.DAT", defaultRecord());
    TerminalRun terminal(host);
    ASSERT_TRUE(terminal.waitForText("[D] Batch Down:")) << terminal.transcript();
    terminal.type("\x03");
    EXPECT_EQ(terminal.waitForExit(), 255) << "ended by signal " << terminal.exitSignal() << "\n" << terminal.transcript();
    EXPECT_EQ(terminal.transcript().find("Runtime error"), std::string::npos) << terminal.transcript();
    EXPECT_EQ(host.read("PROT_R.DAT"), defaultRecord());
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
}
