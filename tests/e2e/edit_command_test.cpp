// edit FILE through the real binary, with stand-ins for the operator's
// editor: small shell scripts that change the text file they are given as
// sed would, replace it, spoil it, empty it, fail, or wait for the test.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <regex>
#include <string>
#include <string_view>

#include "support/case_name.h"
#include "support/dialogue_texts.h"
#include "support/editor_process.h"
#include "support/editor_run.h"
#include "support/file_lock.h"
#include "support/editor_under_test.h"
#include "support/reports.h"
#include "support/stand_in_editor.h"
#include "support/terminal_run.h"

namespace {

using cases::operator<<;

const std::string kListBefore = defaultRecord() + record('X', "Xmodem via DSZ", "DSZ.COM", " port=%1 baud=%2 R %3");
const std::string kTextBefore =
    "Z\tDSZ External Zmodem\tDSZ.COM\t port %1 speed %2 sz %3\n"
    "X\tXmodem via DSZ\tDSZ.COM\t port=%1 baud=%2 R %3\n";
// kListBefore with DSZ's command line changed by the sed below.
const std::string kListChanged =
    record('Z', "DSZ External Zmodem", "DSZ.COM", " port %1 speed %2 sz -y %3") +
    record('X', "Xmodem via DSZ", "DSZ.COM", " port=%1 baud=%2 R %3");
constexpr const char* kSedChange = "sed -i 's/ sz %3$/ sz -y %3/' \"$1\"\n";

// A far-off modification time, given to FILE before each edit, so that a
// write of any kind shows.
constexpr timespec kOldTime{946684800, 123456789};

void setOldTime(const std::string& path) {
    const timespec times[2] = {kOldTime, kOldTime};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

bool hasOldTime(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && status.st_mtim.tv_sec == kOldTime.tv_sec &&
           status.st_mtim.tv_nsec == kOldTime.tv_nsec;
}

// The folders of one edit: the host's, one for the stand-in editors and
// their notes, and the one TMPDIR names, where the text file goes.
struct EditFolders {
    HostFolder host;
    HostFolder tools;
    HostFolder temporary;

    // A stand-in editor: a shell script named `name` in tools/; the text
    // file is its "$1". Returned is the command that names it as the editor.
    std::string script(const std::string& name, const std::string& body) const {
        return writeStandInEditor(tools.pathOf(name), body);
    }

    // The settings of an edit with `editor` as $EDITOR and no $VISUAL.
    std::vector<std::string> environment(const std::string& editor) const {
        return {"VISUAL=", "EDITOR=" + editor, textFolderSetting(temporary.path())};
    }

    RunOptions options(const std::string& editor, std::vector<std::string> arguments) const {
        RunOptions options{.input = ""};
        options.arguments = {"edit"};
        options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
        options.environment = environment(editor);
        return options;
    }
};

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
    return text;
}

std::string escapedForRegex(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// The path of an edit's text file of PROT_R.DAT in `folder`, as the editor
// names it, as a regular expression.
std::string textFilePattern(const std::string& folder) {
    return escapedForRegex(editorsPathOf(folder + "/protocol-editor-PROT_R.DAT.")) + "[A-Za-z0-9]{6}\\.txt";
}

std::string textFilePattern(const EditFolders& folders) { return textFilePattern(folders.temporary.path()); }

// --- What the editor leaves --------------------------------------------------

struct EditCase {
    const char* name;
    const char* script;            // the stand-in's body
    bool allowEmpty;               // edit --allow-empty
    int status;
    std::string listAfter;         // PROT_R.DAT afterwards
    std::string message;           // on standard error; %EDITOR% stands for the stand-in's path
    const char* notOnWindows = nullptr;  // why the case means nothing for the Windows build
};

const EditCase kEditCases[] = {
    {"SedChangesACommandLine", kSedChange, false, 0, kListChanged, "protocol-editor: PROT_R.DAT: 2 entries saved\n"},
    {"ReplacesTheFileByRename",
     "{ cat \"$1\"; printf 'L\\tLynx\\tLYNX.EXE\\t %%1 %%2 %%3\\n'; } > \"$1.new\" && mv \"$1.new\" \"$1\"\n", false, 0,
     kListBefore + record('L', "Lynx", "LYNX.EXE", " %1 %2 %3"), "protocol-editor: PROT_R.DAT: 3 entries saved\n"},
    {"ChangesNothing", "exit 0\n", false, 0, kListBefore, "protocol-editor: PROT_R.DAT: no changes made\n"},
    {"WritesTheSameTextAgain", "printf '%s' \"$(cat \"$1\")\" > \"$1\"\n", false, 0, kListBefore,
     "protocol-editor: PROT_R.DAT: no changes made\n"},
    {"AddsEmptyLines", "printf '\\n\\n' >> \"$1\"; sed -i '1i\\\\' \"$1\"\n", false, 0, kListBefore,
     "protocol-editor: PROT_R.DAT: no changes made\n"},
    {"DeletesAnEntryAndLeavesItsLineEmpty", "sed -i '1s/.*//' \"$1\"\n", false, 0,
     record('X', "Xmodem via DSZ", "DSZ.COM", " port=%1 baud=%2 R %3"), "protocol-editor: PROT_R.DAT: 1 entry saved\n"},
    {"TurnsTabsIntoSpaces", "sed -i 's/\\t/    /g' \"$1\"\n", false, 1, kListBefore,
     "protocol-editor: line 1: no TAB: the 4 fields are separated by TABs (is the editor turning TABs into spaces?)\n"},
    {"LeavesALineOfBlanks", "printf '   \\n' >> \"$1\"\n", false, 1, kListBefore,
     "protocol-editor: line 3: no TAB: the 4 fields are separated by TABs (is the editor turning TABs into spaces?)\n"},
    {"AddsAnEntryTheHostMayMisread", "printf 'l\\tLynx\\tLYNX.EXE\\t%%1 %%2 %%3\\n' >> \"$1\"\n", false, 0,
     kListBefore + record('l', "Lynx", "LYNX.EXE", "%1 %2 %3"),
     "protocol-editor: warning: line 3: letter: l is lower case\n"
     "protocol-editor: warning: line 3: command line: no blank in front, so the host runs it joined to the program name\n"
     "protocol-editor: PROT_R.DAT: 3 entries saved\n"},
    {"LeavesEmptyLinesAlone", "printf '\\n\\n' > \"$1\"\n", false, 1, kListBefore,
     "protocol-editor: PROT_R.DAT: the text holds no entries; nothing is saved (--allow-empty empties the list)\n"},
    {"LeavesEmptyLinesAloneWithAllowEmpty", "printf '\\n' > \"$1\"\n", true, 0, "",
     "protocol-editor: PROT_R.DAT: 0 entries saved\n"},
    {"WritesABadLine", "printf 'Z\\tDSZ\\n' >> \"$1\"\n", false, 1, kListBefore,
     "protocol-editor: line 3: 2 fields, exactly 4\n"},
    {"ExitsWithOne", "sed -i 's/DSZ/XYZ/' \"$1\"; exit 1\n", false, 1, kListBefore,
     "protocol-editor: the editor (%EDITOR%) exited with status 1; nothing is saved\n"},
    {"IsKilled", "sed -i 's/DSZ/XYZ/' \"$1\"; kill -KILL $$\n", false, 1, kListBefore,
     "protocol-editor: the editor (%EDITOR%) was ended by signal 9; nothing is saved\n", kSignalsUnderWine},
    {"EmptiesTheText", ": > \"$1\"\n", false, 1, kListBefore,
     "protocol-editor: PROT_R.DAT: the text holds no entries; nothing is saved (--allow-empty empties the list)\n"},
    {"EmptiesTheTextWithAllowEmpty", ": > \"$1\"\n", true, 0, "", "protocol-editor: PROT_R.DAT: 0 entries saved\n"},
    {"RemovesTheText", "rm \"$1\"\n", false, 2, kListBefore,
     std::string("%TEXT%: ") + reasonOfTheSystem("No such file or directory", windowsWords::kFileNotFound) + "\n"},
    // Nothing but a regular file is read back: a FIFO would wait for a writer.
    {"ReplacesTheTextByAFifo", "rm \"$1\" && mkfifo \"$1\"\n", false, 5, kListBefore,
     "%TEXT%: Not a regular file: a FIFO\n", kLinuxSpecialFile},
    // Nor through a link, which may lead to a device.
    {"ReplacesTheTextByALinkToADevice", "rm \"$1\" && ln -s /dev/null \"$1\"\n", false, 5, kListBefore,
     "%TEXT%: Not a regular file: a symbolic link\n", kLinuxSpecialFile},
};

class EditorLeaves : public testing::TestWithParam<EditCase> {};

// A valid text that differs becomes FILE's content; anything else leaves
// FILE as it was, not even written. The text file is gone either way.
TEST_P(EditorLeaves, TheTextAndFileAsTheyShouldBe) {
    const EditCase& c = GetParam();
    if (c.notOnWindows != nullptr) SKIP_FOR_THE_WINDOWS_BUILD(c.notOnWindows);
    EditFolders folders;
    folders.host.write("PROT_R.DAT", kListBefore);
    setOldTime(folders.host.pathOf("PROT_R.DAT"));
    const std::string editor = folders.script("stand-in", c.script);
    std::vector<std::string> arguments{"PROT_R.DAT"};
    if (c.allowEmpty) arguments.insert(arguments.begin(), "--allow-empty");
    const RunResult run = runEditor(folders.host, folders.options(editor, arguments));

    EXPECT_EQ(run.exitStatus, c.status) << run.errorOutput;
    EXPECT_EQ(run.output, "");
    std::string message = replaceAll(escapedForRegex(c.message), "%EDITOR%", escapedForRegex(editor));
    message = replaceAll(message, "%TEXT%", "protocol-editor: " + textFilePattern(folders));
    EXPECT_TRUE(std::regex_match(run.errorOutput, std::regex(message))) << run.errorOutput;
    EXPECT_EQ(folders.host.read("PROT_R.DAT"), c.listAfter);
    if (c.listAfter == kListBefore) {
        EXPECT_TRUE(hasOldTime(folders.host.pathOf("PROT_R.DAT"))) << "FILE was written";
    }
    EXPECT_EQ(folders.host.listing(), "PROT_R.DAT");
    EXPECT_EQ(folders.temporary.listing(), "") << "the text file is left behind";
}

INSTANTIATE_TEST_SUITE_P(Edit, EditorLeaves, testing::ValuesIn(kEditCases), CaseName());

// The save is the store's, whichever way it goes: a file with a second
// name is written in place (edit read it through the locked descriptor
// first), a link stays a link, and a name found in another case keeps it.
struct SaveCase {
    const char* name;
    const char* onDisk;   // the list's name in the folder
    const char* other;    // a second name: "link" (hard), "symlink", or none
};

const SaveCase kSaveCases[] = {
    {"BesideTheFile", "PROT_R.DAT", ""},
    {"InPlaceThroughASecondName", "PROT_R.DAT", "link"},
    {"ThroughASymbolicLink", "lists.dat", "symlink"},
    {"UnderANameInLowerCase", "prot_r.dat", ""},
};

class EditSaves : public testing::TestWithParam<SaveCase> {};

TEST_P(EditSaves, AsTheStoreSaves) {
    const SaveCase& c = GetParam();
    EditFolders folders;
    folders.host.write(c.onDisk, kListBefore);
    const std::string other = c.other;
    if (other == "link") {
        ASSERT_EQ(link(folders.host.pathOf(c.onDisk).c_str(), folders.host.pathOf("UPLOADS").c_str()), 0);
    } else if (other == "symlink") {
        ASSERT_EQ(symlink(c.onDisk, folders.host.pathOf("PROT_R.DAT").c_str()), 0);
    }
    const std::string before = folders.host.listing();
    const RunResult run = runEditor(folders.host, folders.options(folders.script("stand-in", kSedChange), {"PROT_R.DAT"}));
    EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
    EXPECT_EQ(folders.host.read(c.onDisk), kListChanged);
    if (other == "link") {
        EXPECT_EQ(folders.host.read("UPLOADS"), kListChanged);
    }
    struct stat status {};
    if (other == "symlink") {
        ASSERT_EQ(lstat(folders.host.pathOf("PROT_R.DAT").c_str(), &status), 0);
        EXPECT_TRUE(S_ISLNK(status.st_mode));
    }
    EXPECT_EQ(folders.host.listing(), before);
    EXPECT_EQ(folders.temporary.listing(), "");
}

INSTANTIATE_TEST_SUITE_P(Edit, EditSaves, testing::ValuesIn(kSaveCases), CaseName());

// FILE is made where it does not exist, also in another folder; a text left
// empty makes nothing.
namespace {

using cases::operator<<;

struct NewFileCase {
    const char* name;
    const char* file;
};

}  // namespace

class EditNewFile : public testing::TestWithParam<NewFileCase> {};

TEST_P(EditNewFile, IsMadeAndAnEmptyTextMakesNothing) {
    const std::string name = GetParam().file;
    EditFolders folders;
    mkdir(folders.host.pathOf("node2").c_str(), 0777);
    const std::string editor = folders.script("stand-in", "[ -s \"$1\" ] && exit 3; printf 'x\\tXmodem\\tDSZ.COM\\t sx %%3\\n' > \"$1\"\n");
    const RunResult run = runEditor(folders.host, folders.options(editor, {name}));
    EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
    EXPECT_EQ(folders.host.read(name), record('x', "Xmodem", "DSZ.COM", " sx %3"));

    const std::string unchanged = folders.script("unchanged", "exit 0\n");
    const RunResult untouched = runEditor(folders.host, folders.options(unchanged, {"PROT_D.DAT"}));
    EXPECT_EQ(untouched.exitStatus, 0) << untouched.errorOutput;
    EXPECT_FALSE(folders.host.exists("PROT_D.DAT"));
    EXPECT_EQ(folders.temporary.listing(), "");
}

INSTANTIATE_TEST_SUITE_P(Edit, EditNewFile,
                         testing::Values(NewFileCase{"InTheFolder", "PROT_U.DAT"},
                                         NewFileCase{"InAnotherFolder", "node2/PROT_R.DAT"}),
                         CaseName());

// A file that another program makes while the editor runs is not replaced:
// the save fails, and the operator's text is kept and named.
TEST(Edit, AFileMadeMeanwhileIsNotReplacedAndTheTextIsKept) {
    EditFolders folders;
    const std::string editor = folders.script(
        "stand-in", "printf 'other' > '" + folders.host.pathOf("PROT_U.DAT") + "'\n"
                    "printf 'x\\tXmodem\\tDSZ.COM\\t sx %%3\\n' > \"$1\"\n");
    const RunResult run = runEditor(folders.host, folders.options(editor, {"PROT_U.DAT"}));
    EXPECT_NE(run.exitStatus, 0);
    EXPECT_EQ(folders.host.read("PROT_U.DAT"), "other");
    std::smatch kept;
    ASSERT_TRUE(std::regex_search(run.errorOutput, kept, std::regex("protocol-editor: the edited text is kept in (.*)\n$")))
        << run.errorOutput;
    EXPECT_EQ(readWholeFile(localPathOf(kept[1])).value_or("<missing>"), "x\tXmodem\tDSZ.COM\t sx %3\n");
}

// A full disk: FILE keeps its old content, and the edit stays on disk.
TEST(Edit, ASaveThatFailsKeepsTheText) {
    SKIP_FOR_THE_WINDOWS_BUILD(kFileSizeLimitUnderWine);
    EditFolders folders;
    folders.host.write("PROT_R.DAT", defaultRecord());
    const std::string editor = folders.script("stand-in", "printf 'A\\ta\\tA\\t a\\nB\\tb\\tB\\t b\\n' >> \"$1\"\n");
    RunOptions options = folders.options(editor, {"PROT_R.DAT"});
    options.fileSizeLimit = 2 * 106;
    const RunResult run = runEditor(folders.host, options);
    EXPECT_EQ(run.exitStatus, 101);
    EXPECT_EQ(folders.host.read("PROT_R.DAT"), defaultRecord());
    const std::regex expected("protocol-editor: PROT_R\\.DAT: No space left on device\n"
                              "protocol-editor: the edited text is kept in (" + textFilePattern(folders) + ")\n");
    std::smatch kept;
    ASSERT_TRUE(std::regex_match(run.errorOutput, kept, expected)) << run.errorOutput;
    EXPECT_EQ(readWholeFile(kept[1]).value_or("<missing>"),
              "Z\tDSZ External Zmodem\tDSZ.COM\t port %1 speed %2 sz %3\nA\ta\tA\t a\nB\tb\tB\t b\n");
}

// The text file's path reaches the editor as one argument, whatever TMPDIR
// holds, behind the arguments that $EDITOR gives in shell words; the file
// is the list's export, for its owner alone. On Windows, %EDITOR% is split
// as CommandLineToArgvW splits a command line (a path in quotes may hold
// blanks, and so may a quoted argument), and the path reaches the program
// as its C run-time reads it; the file's mode bits are Linux's.
TEST(Edit, TheEditorGetsTheTextFileAsOneArgument) {
    const bool windows = editorIsWindowsBuild();
    EditFolders folders;
    folders.host.write("PROT_R.DAT", kListBefore);
    // A Windows name holds no " or *.
    const std::string oddName = windows ? "a b;$(touch x)' & 100%" : "a b;$(touch x)'\"*";
    const std::string odd = folders.temporary.pathOf(oddName);
    ASSERT_EQ(mkdir(odd.c_str(), 0777), 0);
    const std::string notes = folders.tools.pathOf("notes");
    mkdir(folders.tools.pathOf("with space").c_str(), 0777);
    const std::string editor = folders.script("with space/stand-in",
                                              "{ printf '%s\\n' \"$#\" \"$1\" \"$2\"; stat -c %a \"$2\"; cat \"$2\"; } > '" + notes + "'\n");
    const std::string command = windows ? "\"" + editor + "\" \"first argument\"" : "'" + editor + "' 'first argument'";
    RunOptions options = folders.options(command, {"PROT_R.DAT"});
    options.environment.back() = textFolderSetting(odd);
    const RunResult run = runEditor(folders.host, options);
    EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
    const std::string seen = readWholeFile(notes).value_or("<missing>");
    const std::string head = "2\nfirst argument\n" + odd + "/protocol-editor-PROT_R.DAT.";
    ASSERT_EQ(seen.substr(0, head.size()), head) << seen;
    const std::string mode = windows ? "[0-7]+" : "600";
    EXPECT_TRUE(std::regex_match(seen.substr(head.size()), std::regex("[A-Za-z0-9]{6}\\.txt\n" + mode + "\n[\\s\\S]*")))
        << seen;
    EXPECT_EQ(seen.substr(seen.size() - kTextBefore.size()), kTextBefore);
    EXPECT_EQ(folders.temporary.listing(), oddName);
    EXPECT_EQ(folders.host.listing(), "PROT_R.DAT") << "a command ran from the folder's name";
    EXPECT_EQ(folderListing(odd), "") << "the text file is left behind";
}

// A batch file as the editor runs through cmd, which would split a command
// line at an & even inside quotes: the text file's path reaches it as it
// is, and nothing in the path runs (a "ver" would write Windows' version to
// standard output). (No % in it here: wine's cmd expands a %NAME% again in
// the value of the variable that carries the path, and drops a lone %,
// where Windows' cmd expands once.)
TEST(Edit, ABatchEditorGetsAPathWithAnAmpersandAsItIs) {
    SKIP_UNLESS_THE_WINDOWS_BUILD();
    EditFolders folders;
    folders.host.write("PROT_R.DAT", kListBefore);
    const std::string odd = folders.temporary.pathOf("a & ver & b");
    ASSERT_EQ(mkdir(odd.c_str(), 0777), 0);
    const std::string seen = folders.tools.pathOf("seen.txt");
    const std::string batch = folders.tools.pathOf("stand-in.cmd");
    writeWholeFile(batch, "@echo off\r\n"
                          "copy /y %1 \"" + editorsPathOf(seen) + "\" >nul\r\n"
                          ">>%1 echo L\tLynx\tLYNX.EXE\t %%1 %%2 %%3\r\n");
    RunOptions options = folders.options(editorsPathOf(batch), {"PROT_R.DAT"});
    options.environment.back() = textFolderSetting(odd);
    const RunResult run = runEditor(folders.host, options);
    EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
    EXPECT_EQ(run.output, "") << "a command ran from the path";
    EXPECT_EQ(run.errorOutput, "protocol-editor: PROT_R.DAT: 3 entries saved\n");
    EXPECT_EQ(readWholeFile(seen).value_or("<missing>"), kTextBefore);
    EXPECT_EQ(folders.host.read("PROT_R.DAT"), kListBefore + record('L', "Lynx", "LYNX.EXE", " %1 %2 %3"));
    EXPECT_EQ(folderListing(odd), "") << "the text file is left behind";
}

// On Windows the editor's program is started itself, with no shell between:
// one that is not there is named with Windows' reason, and nothing is saved
// (on Linux the shell runs, and says 127: EditorChoice).
TEST(Edit, AnEditorThatCannotBeStartedIsNamed) {
    SKIP_UNLESS_THE_WINDOWS_BUILD();
    EditFolders folders;
    folders.host.write("PROT_R.DAT", kListBefore);
    const RunResult run = runEditor(folders.host, folders.options("no-such-editor", {"PROT_R.DAT"}));
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.errorOutput, std::string("protocol-editor: no-such-editor: ") + windowsWords::kFileNotFound + "\n");
    EXPECT_EQ(folders.host.read("PROT_R.DAT"), kListBefore);
    EXPECT_EQ(folderListing(folders.temporary.path()), "") << "the text file is left behind";
}

// A relative TMPDIR, and the editor's own relative paths, are the caller's:
// edit of a FILE in another folder makes the text file in the caller's tmp
// and runs the editor in the caller's folder, not in FILE's (where there is
// a tmp too, which is not used).
TEST(Edit, ARelativeTmpdirAndTheEditorsFolderAreTheCallers) {
    EditFolders folders;
    for (const char* folder : {"tmp", "node2", "node2/tmp"}) ASSERT_EQ(mkdir(folders.host.pathOf(folder).c_str(), 0777), 0);
    folders.host.write("node2/PROT_R.DAT", kListBefore);
    folders.host.write("fix.sed", "s/ sz %3$/ sz -y %3/\n");
    const std::string notes = folders.tools.pathOf("notes");
    const std::string editor =
        folders.script("stand-in", "{ pwd -P; printf '%s\\n' \"$1\"; } > '" + notes + "'\nsed -i -f fix.sed \"$1\"\n");
    RunOptions options = folders.options(editor, {"node2/PROT_R.DAT"});
    options.environment.back() = textFolderSetting("tmp");
    const RunResult run = runEditor(folders.host, options);
    EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
    EXPECT_EQ(folders.host.read("node2/PROT_R.DAT"), kListChanged);
    char* real = realpath(folders.host.path().c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string callers = real;
    free(real);
    const std::string seen = readWholeFile(notes).value_or("<missing>");
    const std::string head = callers + "\n" + callers + "/tmp/protocol-editor-PROT_R.DAT.";
    EXPECT_EQ(seen.substr(0, head.size()), head) << seen;
    EXPECT_EQ(folders.host.listing(), "fix.sed node2 tmp");
    EXPECT_EQ(folderListing(folders.host.pathOf("tmp")), "") << "the text file is left behind";
    EXPECT_EQ(folderListing(folders.host.pathOf("node2")), "PROT_R.DAT tmp");
    EXPECT_EQ(folderListing(folders.host.pathOf("node2/tmp")), "");
}

// A text file that cannot be made (TMPDIR names a folder that is gone) is
// named with its folder, so that the operator sees which setting to mend;
// no editor runs and the list stays as it was.
TEST(Edit, ATextFileThatCannotBeMadeIsNamed) {
    EditFolders folders;
    folders.host.write("PROT_R.DAT", kListBefore);
    const std::string notes = folders.tools.pathOf("ran");
    RunOptions options = folders.options(folders.script("stand-in", "touch '" + notes + "'\n"), {"PROT_R.DAT"});
    options.environment.back() = textFolderSetting(folders.temporary.pathOf("gone"));
    const RunResult run = runEditor(folders.host, options);
    // Windows tells a missing folder from a missing file: its path, not found.
    EXPECT_EQ(run.exitStatus, editorIsWindowsBuild() ? 3 : 2);
    EXPECT_TRUE(std::regex_match(run.errorOutput,
                                 std::regex("protocol-editor: " + textFilePattern(folders.temporary.pathOf("gone")) +
                                            ": " + reasonOfTheSystem("No such file or directory", windowsWords::kPathNotFound) +
                                            "\n")))
        << run.errorOutput;
    EXPECT_FALSE(readWholeFile(notes).has_value()) << "the editor ran";
    EXPECT_EQ(folders.host.read("PROT_R.DAT"), kListBefore);
    EXPECT_EQ(folders.host.listing(), "PROT_R.DAT");
}

// The editor starts with no signal blocked and with those that edit sets
// aside for itself at their defaults: Ctrl-C and Ctrl-\\ (ignored by edit
// while the editor runs), a broken pipe and the file-size limit.
TEST(Edit, TheEditorGetsTheSignalsAtTheirDefaults) {
    SKIP_FOR_THE_WINDOWS_BUILD(kSignalsUnderWine);
    EditFolders folders;
    folders.host.write("PROT_R.DAT", kListBefore);
    const std::string notes = folders.tools.pathOf("signals");
    const std::string editor = folders.script("stand-in", "while read -r name value; do case $name in SigBlk:|SigIgn:) echo \"$name $value\";; esac; done < /proc/$$/status > '" + notes + "'\n");
    const RunResult run = runEditor(folders.host, folders.options(editor, {"PROT_R.DAT"}));
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    const std::string seen = readWholeFile(notes).value_or("");
    std::smatch found;
    ASSERT_TRUE(std::regex_match(seen, found, std::regex("SigBlk: ([0-9a-f]+)\nSigIgn: ([0-9a-f]+)\n"))) << seen;
    EXPECT_EQ(std::stoull(found[1], nullptr, 16), 0u) << "blocked: " << found[1];
    const unsigned long long ignored = std::stoull(found[2], nullptr, 16);
    for (const int signalNumber : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD, SIGXFSZ}) {
        EXPECT_EQ(ignored & (1ull << (signalNumber - 1)), 0u) << strsignal(signalNumber) << " is ignored";
    }
}

// FILE's name, folder or content is wrong: refused with its number before
// any editor runs or any text file is made.
struct EditRefusalCase {
    const char* name;
    const char* file;
    std::string content;  // of PROT_R.DAT
    int status;
    const char* reason;
};

const EditRefusalCase kEditRefusals[] = {
    {"MissingFolder", "node9/PROT_R.DAT", defaultRecord(), 2,
     reasonOfTheSystem("No such file or directory", windowsWords::kFileNotFound)},
    {"NameLongerThanAProtocolFilesName", "PROTOCOLS_R.DATA", defaultRecord(), 3, "name longer than 15 characters"},
    {"AFolderNamedSo", "node2", defaultRecord(), 5, "Is a directory"},
    {"PartialRecord", "PROT_R.DAT", defaultRecord() + std::string(50, 'x'), 100, "Last record is partial"},
    {"HundredAndTwentyOneRecords", "PROT_R.DAT", numberedRecords(121), 107, "More than 120 records"},
};

class EditRefusal : public testing::TestWithParam<EditRefusalCase> {};

TEST_P(EditRefusal, ComesBeforeTheEditor) {
    const EditRefusalCase& c = GetParam();
    EditFolders folders;
    mkdir(folders.host.pathOf("node2").c_str(), 0777);
    folders.host.write("PROT_R.DAT", c.content);
    const std::string notes = folders.tools.pathOf("ran");
    const RunResult run = runEditor(folders.host, folders.options(folders.script("stand-in", "touch '" + notes + "'\n"), {c.file}));
    EXPECT_EQ(run.exitStatus, c.status);
    EXPECT_EQ(run.errorOutput, std::string("protocol-editor: ") + c.file + ": " + c.reason + "\n");
    EXPECT_FALSE(readWholeFile(notes).has_value()) << "the editor ran";
    EXPECT_EQ(folders.temporary.listing(), "");
    EXPECT_EQ(folders.host.read("PROT_R.DAT"), c.content);
    EXPECT_EQ(folders.host.listing(), "PROT_R.DAT node2");
}

INSTANTIATE_TEST_SUITE_P(Edit, EditRefusal, testing::ValuesIn(kEditRefusals), CaseName());

// --- Which editor ------------------------------------------------------------

struct ChoiceCase {
    const char* name;
    bool visual;          // $VISUAL names a stand-in
    bool editor;          // $EDITOR names one
    const char* onPath;   // what tools/bin holds: "editor" and "vi", or "vi" alone, or a non-executable editor
    const char* chosen;
};

const ChoiceCase kChoiceCases[] = {
    {"VisualOverEditor", true, true, "editor vi", "visual"},
    {"EditorWithoutVisual", false, true, "editor vi", "EDITOR"},
    {"TheSystemsEditorWithNeither", false, false, "editor vi", "editor"},
    {"ViWithoutTheSystemsEditor", false, false, "vi", "vi"},
    {"ViWhenTheSystemsEditorMayNotRun", false, false, "unrunnable-editor vi", "vi"},
};

class EditorChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(EditorChoice, FollowsVisualEditorThenTheSystemsEditorThenVi) {
    const ChoiceCase& c = GetParam();
    if (!c.visual && !c.editor) {
        SKIP_FOR_THE_WINDOWS_BUILD("with neither %VISUAL% nor %EDITOR% set the Windows build runs notepad, "
                                   "not the system's editor or vi on PATH");
    }
    EditFolders folders;
    folders.host.write("PROT_R.DAT", kListBefore);
    const std::string notes = folders.tools.pathOf("chosen");
    mkdir(folders.tools.pathOf("bin").c_str(), 0777);
    auto standIn = [&](const std::string& name, const std::string& word, mode_t mode) {
        return writeStandInEditor(folders.tools.pathOf(name), "echo " + word + " > '" + notes + "'\n", mode);
    };
    const std::string visual = standIn("visual", "visual", 0755);
    const std::string editor = standIn("editor-variable", "EDITOR", 0755);
    const std::string onPath = c.onPath;
    if (onPath.find("unrunnable-editor") != std::string::npos) standIn("bin/editor", "unrunnable", 0644);
    else if (onPath.find("editor") != std::string::npos) standIn("bin/editor", "editor", 0755);
    standIn("bin/vi", "vi", 0755);
    RunOptions options = folders.options(c.editor ? editor : "", {"PROT_R.DAT"});
    options.environment.front() = std::string("VISUAL=") + (c.visual ? visual : "");
    options.environment.push_back("PATH=" + folders.tools.pathOf("bin"));
    const RunResult run = runEditor(folders.host, options);
    EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
    EXPECT_EQ(readWholeFile(notes).value_or("<none ran>"), std::string(c.chosen) + "\n");
    EXPECT_EQ(folders.host.read("PROT_R.DAT"), kListBefore);
}

INSTANTIATE_TEST_SUITE_P(Edit, EditorChoice, testing::ValuesIn(kChoiceCases), CaseName());

// --- While the editor runs ---------------------------------------------------

// A stand-in that notes its process id, says it runs, and waits until the
// test lets it go on; then it runs `afterwards` on the text. `first` runs
// before all that (a trap that says when a signal came, on the same pipe).
class WaitingEditor {
public:
    WaitingEditor(const EditFolders& folders, const std::string& afterwards, const std::string& first = "")
        : ready_(folders.tools.pathOf("ready")), go_(folders.tools.pathOf("go")), pid_(folders.tools.pathOf("pid")) {
        if (mkfifo(ready_.c_str(), 0600) != 0 || mkfifo(go_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
        // Opened both ways, the "go" pipe opens at once; the stand-in then
        // blocks in its read until the test writes.
        path_ = folders.script("waiting", first + "exec 3<>'" + go_ + "'\necho $$ > '" + pid_ + "'\necho ready > '" + ready_ +
                                              "'\nuntil read line <&3; do :; done\n" + afterwards);
        // Held open both ways, the pipe never reads as ended between the
        // stand-in's lines.
        readyFd_ = open(ready_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }
    ~WaitingEditor() {
        if (readyFd_ >= 0) close(readyFd_);
    }
    const std::string& path() const { return path_; }

    // True once the stand-in has said its next line: that it runs and waits,
    // or what its trap says.
    bool waitUntilRunning() { return waitForLine(deadlineIn(kRunTimeoutSeconds)); }
    bool waitForLine(Deadline deadline) {
        std::string said;
        while (said.find('\n') == std::string::npos) {
            if (!pollUntil(readyFd_, POLLIN, deadline)) return false;
            char chunk[16];
            const ssize_t got = read(readyFd_, chunk, sizeof chunk);
            if (got > 0) said.append(chunk, static_cast<size_t>(got));
        }
        return true;
    }
    void letGo() const {
        const int fd = open(go_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 || write(fd, "go\n", 3) != 3) throw std::runtime_error("the stand-in is not waiting");
        close(fd);
    }
    // True while the stand-in's process is still there.
    bool stillRuns() const {
        const pid_t pid = static_cast<pid_t>(std::stol(readWholeFile(pid_).value_or("0")));
        return pid > 0 && (kill(pid, 0) == 0 || errno != ESRCH);
    }

private:
    std::string ready_;
    std::string go_;
    std::string pid_;
    std::string path_;
    int readyFd_ = -1;
};

// FILE is locked from before the editor starts to the end of the save: a
// dialogue, a second edit and an import are refused with 32 meanwhile, and
// the edit then goes on undisturbed.
TEST(Edit, HoldsTheFileWhileTheEditorRuns) {
    EditFolders folders;
    folders.host.write("PROT_R.DAT", kListBefore);
    folders.host.write("PROT_S.DAT", defaultRecord());
    WaitingEditor waiting(folders, kSedChange);
    EditorProcess edit(folders.host, folders.options(waiting.path(), {"PROT_R.DAT"}));
    ASSERT_TRUE(waiting.waitUntilRunning());
    EXPECT_TRUE(someoneLocks(folders.host.pathOf("PROT_R.DAT")));

    const RunResult dialogue = runEditor(folders.host, {.input = crlf({"r", "q"})});
    EXPECT_EQ(dialogue.exitStatus, 32);
    EXPECT_TRUE(endsWithReport(dialogue.output, 32)) << dialogue.output;
    const RunResult second = runEditor(folders.host, folders.options("true", {"PROT_R.DAT"}));
    EXPECT_EQ(second.exitStatus, 32);
    EXPECT_EQ(second.errorOutput, "protocol-editor: PROT_R.DAT: In use by another editor\n");
    const RunResult import = runEditor(folders.host, {.input = kTextBefore, .arguments = {"import", "PROT_R.DAT"}});
    EXPECT_EQ(import.exitStatus, 32);

    waiting.letGo();
    const RunResult run = edit.finish();
    EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
    EXPECT_EQ(folders.host.read("PROT_R.DAT"), kListChanged);
    EXPECT_EQ(folders.temporary.listing(), "");
}

// And the other way round: an edit of a file that a dialogue has open is
// refused before any editor starts.
TEST(Edit, IsRefusedWhileADialogueHasTheFile) {
    EditFolders folders;
    folders.host.write("PROT_R.DAT", kListBefore);
    folders.host.write("PROT_S.DAT", defaultRecord());
    EditorProcess dialogue(folders.host, {.input = crlf({"r"}), .outputKind = OutputKind::pipe});
    ASSERT_TRUE(dialogue.waitForOutput(kCommandPrompt));
    const std::string notes = folders.tools.pathOf("ran");
    const RunResult run = runEditor(folders.host, folders.options(folders.script("stand-in", "touch '" + notes + "'\n"), {"PROT_R.DAT"}));
    EXPECT_EQ(run.exitStatus, 32);
    EXPECT_EQ(run.errorOutput, "protocol-editor: PROT_R.DAT: In use by another editor\n");
    EXPECT_FALSE(readWholeFile(notes).has_value()) << "the editor ran";
    EXPECT_EQ(folders.temporary.listing(), "");
    dialogue.send(crlf({"q"}));
    EXPECT_EQ(dialogue.finish().exitStatus, 0);
}

struct SignalCase {
    const char* name;
    int signalNumber;
    bool endsTheEdit;  // a hang-up or a kill; Ctrl-C and Ctrl-\ belong to the editor
};

const SignalCase kSignalCases[] = {
    {"HangUp", SIGHUP, true},
    {"Kill", SIGTERM, true},
    {"CtrlC", SIGINT, false},
    {"CtrlBackslash", SIGQUIT, false},
};

class SignalWhileTheEditorRuns : public testing::TestWithParam<SignalCase> {};

// A hang-up or a kill ends the editor, then the edit by that signal, FILE
// untouched and the text file gone; Ctrl-C and Ctrl-\ leave the edit to
// go on when the editor is done.
TEST_P(SignalWhileTheEditorRuns, EndsBothOrNeither) {
    SKIP_FOR_THE_WINDOWS_BUILD(kSignalsUnderWine);
    const SignalCase& c = GetParam();
    EditFolders folders;
    folders.host.write("PROT_R.DAT", kListBefore);
    setOldTime(folders.host.pathOf("PROT_R.DAT"));
    WaitingEditor waiting(folders, kSedChange);
    EditorProcess edit(folders.host, folders.options(waiting.path(), {"PROT_R.DAT"}));
    ASSERT_TRUE(waiting.waitUntilRunning());
    edit.sendSignal(c.signalNumber);
    if (c.endsTheEdit) {
        const RunResult run = edit.finish();
        EXPECT_EQ(run.signal, c.signalNumber) << run.exitStatus << " " << run.errorOutput;
        EXPECT_FALSE(waiting.stillRuns()) << "the editor outlives the edit";
        EXPECT_EQ(folders.host.read("PROT_R.DAT"), kListBefore);
        EXPECT_TRUE(hasOldTime(folders.host.pathOf("PROT_R.DAT")));
    } else {
        waiting.letGo();
        const RunResult run = edit.finish();
        EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
        EXPECT_EQ(folders.host.read("PROT_R.DAT"), kListChanged);
    }
    EXPECT_EQ(folders.temporary.listing(), "");
}

INSTANTIATE_TEST_SUITE_P(Edit, SignalWhileTheEditorRuns, testing::ValuesIn(kSignalCases), CaseName());

// --- At the terminal ---------------------------------------------------------

const std::string kWhatNow = "protocol-editor: What now? (e)dit again, (q)uit without saving: ";
const std::string kWhatNowOfAnEmptyText =
    "protocol-editor: What now? (s)ave the empty list, (e)dit again, (q)uit without saving: ";

// The stand-in's first run spoils the text; a later run mends it and makes
// the change.
const char* const kSpoilsThenMends =
    "spoilt=\"$(dirname \"$0\")/spoilt\"\n"
    "if [ -e \"$spoilt\" ]; then sed -i '$d' \"$1\"; sed -i 's/ sz %3$/ sz -y %3/' \"$1\"; exit; fi\n"
    ": > \"$spoilt\"; printf 'Z\\tDSZ\\n' >> \"$1\"\n";
const char* const kEmpties = ": > \"$1\"\n";

struct TerminalCase {
    const char* name;
    const char* script;
    std::vector<Step> answers;
    int status;
    std::string listAfter;
    const char* shown;     // a line the screen must show
    std::string textKept;  // what the kept text file holds; "" when none is kept
};

const std::string kSpoiltText = kTextBefore + "Z\tDSZ\n";

const TerminalCase kTerminalCases[] = {
    {"RefusedTextEditedAgain", kSpoilsThenMends, {{kWhatNow, "e"}}, 0, kListChanged, "protocol-editor: line 3: 2 fields, exactly 4", ""},
    {"RefusedTextThenQuit", kSpoilsThenMends, {{kWhatNow, "q"}}, 1, kListBefore, "protocol-editor: line 3: 2 fields, exactly 4", kSpoiltText},
    {"AnswerThatIsNoChoiceIsAskedAgain", kSpoilsThenMends, {{kWhatNow, "x"}, {kWhatNow, "Quit"}}, 1, kListBefore, "", kSpoiltText},
    {"EndOfInputQuits", kSpoilsThenMends, {{kWhatNow, "\x04"}}, 1, kListBefore, "", kSpoiltText},
    {"CtrlCAtTheQuestionEndsTheRun", kSpoilsThenMends, {{kWhatNow, "\x03"}}, 255, kListBefore, "", kSpoiltText},
    {"EmptiedListConfirmed", kEmpties, {{kWhatNowOfAnEmptyText, "s"}}, 0, "",
     "protocol-editor: PROT_R.DAT: the text holds no entries: saving it empties the list", ""},
    {"EmptiedListThenQuit", kEmpties, {{kWhatNowOfAnEmptyText, "q"}}, 1, kListBefore, "", "\x01"},
    {"SaveIsNoChoiceForARefusedText", kSpoilsThenMends, {{kWhatNow, "s"}, {kWhatNow, "q"}}, 1, kListBefore, "", kSpoiltText},
};

class EditAtTheTerminal : public testing::TestWithParam<TerminalCase> {};

// A refused or emptied text is not the end at a terminal: the operator is
// asked what now, and edits again, saves (an empty list) or quits.
TEST_P(EditAtTheTerminal, AsksWhatNow) {
    SKIP_FOR_THE_WINDOWS_BUILD(kTerminalUnderWine);
    const TerminalCase& c = GetParam();
    EditFolders folders;
    folders.host.write("PROT_R.DAT", kListBefore);
    TerminalOptions options;
    options.arguments = {"edit", "PROT_R.DAT"};
    options.environment = folders.environment(folders.script("stand-in", c.script));
    TerminalRun terminal(folders.host, options);
    EXPECT_EQ(typeAnswers(terminal, c.answers), "");
    EXPECT_EQ(terminal.waitForExit(), c.status) << terminal.transcript();
    EXPECT_EQ(folders.host.read("PROT_R.DAT"), c.listAfter);
    const std::vector<std::string> lines = terminal.screenLines();
    if (c.shown[0] != '\0') {
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.shown), lines.end()) << terminal.transcript();
    }
    if (c.textKept.empty()) {
        EXPECT_EQ(folders.temporary.listing(), "");
        return;
    }
    // Quitting keeps the text, with the work in it, and names it.
    const std::string kept = folders.temporary.pathOf(folders.temporary.listing());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "protocol-editor: the edited text is kept in " + kept), lines.end())
        << terminal.transcript();
    EXPECT_EQ(readWholeFile(kept).value_or("<missing>"), c.textKept == "\x01" ? "" : c.textKept);
}

INSTANTIATE_TEST_SUITE_P(Edit, EditAtTheTerminal, testing::ValuesIn(kTerminalCases), CaseName());

// A terminal that hangs up at the question ends the edit by SIGHUP, FILE
// untouched, though the terminal (not edit's controlling one here) sends no
// signal: its read tells of the hang-up, not of the end of the input.
TEST(Edit, HangUpAtTheQuestionEndsBySighup) {
    SKIP_FOR_THE_WINDOWS_BUILD(kTerminalUnderWine);
    EditFolders folders;
    folders.host.write("PROT_R.DAT", kListBefore);
    TerminalOptions options;
    options.arguments = {"edit", "PROT_R.DAT"};
    options.environment = folders.environment(folders.script("stand-in", kSpoilsThenMends));
    options.controlling = false;
    TerminalRun terminal(folders.host, options);
    ASSERT_TRUE(terminal.waitForPrompt(kWhatNow)) << terminal.transcript();
    terminal.hangUp();
    EXPECT_EQ(terminal.waitForExit(), -1);
    EXPECT_EQ(terminal.exitSignal(), SIGHUP);
    EXPECT_EQ(folders.host.read("PROT_R.DAT"), kListBefore);
}

// Ctrl-C typed while the editor runs is the editor's: it gets it, and edit
// goes on to save what the editor leaves.
TEST(Edit, CtrlCAtTheTerminalIsTheEditors) {
    SKIP_FOR_THE_WINDOWS_BUILD(kTerminalUnderWine);
    EditFolders folders;
    folders.host.write("PROT_R.DAT", kListBefore);
    WaitingEditor waiting(folders, kSedChange, "trap 'echo interrupted > \"" + folders.tools.pathOf("ready") + "\"' INT\n");
    TerminalOptions options;
    options.arguments = {"edit", "PROT_R.DAT"};
    options.environment = folders.environment(waiting.path());
    TerminalRun terminal(folders.host, options);
    ASSERT_TRUE(waiting.waitUntilRunning());
    // A Ctrl-C that lands while the stand-in's shell is between its commands
    // may be taken before its trap can say so: it is typed again until the
    // trap answers, which only the editor's process can.
    const Deadline deadline = deadlineIn(kRunTimeoutSeconds);
    bool answered = false;
    while (!answered && std::chrono::steady_clock::now() < deadline) {
        terminal.type("\x03");
        answered = waiting.waitForLine(std::chrono::steady_clock::now() + std::chrono::milliseconds(500));
    }
    ASSERT_TRUE(answered) << "the editor did not get the Ctrl-C";
    waiting.letGo();
    EXPECT_EQ(terminal.waitForExit(), 0) << terminal.transcript();
    EXPECT_EQ(folders.host.read("PROT_R.DAT"), kListChanged);
    EXPECT_EQ(folders.temporary.listing(), "");
}

}  // namespace
