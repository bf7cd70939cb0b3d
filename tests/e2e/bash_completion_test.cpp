// The bash completion (completion/protocol-editor.bash), loaded in bash and
// asked for the completions of chosen command lines in a host folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/child_process.h"
#include "support/host_folder.h"

namespace {

using cases::operator<<;

// Starts from the source folder that the build passes in as a macro, because the script that loads
// it runs in a scratch folder.
const std::string kCompletion = std::string(EDITOR_SOURCE_DIR) + "/completion/protocol-editor.bash";

// Loads the completion (its path in $1), goes to the folder ($2) and asks
// for the completions of the words that follow, the last being the word
// under the cursor; writes them one a line, sorted.
const char kAskScript[] = R"(source "$1" || exit 1
cd "$2" || exit 1
shift 2
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
COMP_LINE="$*"
COMP_POINT=${#COMP_LINE}
_protocol_editor "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
if ((${#COMPREPLY[@]} > 0)); then printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort; fi
)";

// Makes one shell word of any text. A quote inside closes the quoting, is written escaped and
// opens it again: it's becomes 'it'\''s'. An empty text becomes '', which still counts as a word;
// the cases with nothing typed under the cursor need that, or the word before it would be
// completed instead.
std::string quoted(const std::string& word) {
    std::string text = "'";
    for (const char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

struct CompletionCase {
    const char* name;
    std::vector<std::string> entries;  // of the host folder; a name ending in "/" is a folder
    std::vector<std::string> words;    // the command line, the word under the cursor last
    std::string expected;              // the completions, sorted, one a line
};

// The entries are made in this order, so node2/ has to come before the file inside it. The names
// mix upper and lower case, and PROT_X.TXT is there as a file that begins like a protocol file
// without being one.
const std::vector<std::string> kHostFolder = {"prot_r.dat", "PROT_S.DAT", "Prot_U.Dat", "PROT_X.TXT",
                                              "notes.txt",  "node2/",     "node2/PROT_R.DAT"};

// The expected lines follow the C locale's byte order, capitals first: PROT_S.DAT, PROT_X.TXT,
// Prot_U.Dat, prot_r.dat. Protocol files match in any case, other files only as typed, so "p"
// leaves out PROT_X.TXT while "PROT_" brings it. An option already given is not offered again, and
// --append and --replace each rule out the other. Behind "--" a word such as -x is the file, so
// import then takes nothing more.
const CompletionCase kCases[] = {
    {"CommandsAndOptionsAfterTheProgram", {}, {"protocol-editor", ""},
     "--help\n--version\ncheck\nedit\nexport\nimport\n"},
    {"OptionsAfterTheProgram", {}, {"protocol-editor", "--"}, "--help\n--version\n"},
    {"CommandFromItsBeginning", {}, {"protocol-editor", "im"}, "import\n"},
    {"EditIsOneOfTheCommands", {}, {"protocol-editor", "e"}, "edit\nexport\n"},
    {"NothingAfterVersion", kHostFolder, {"protocol-editor", "--version", ""}, ""},
    {"NothingAfterAnUnknownWord", kHostFolder, {"protocol-editor", "list", ""}, ""},
    {"ProtocolFilesInAnyCaseAsTheFolderSpellsThem", kHostFolder, {"protocol-editor", "export", "p"},
     "PROT_S.DAT\nProt_U.Dat\nprot_r.dat\n"},
    {"ProtocolFilesAndTheFilesBashCompletes", kHostFolder, {"protocol-editor", "check", "PROT_"},
     "PROT_S.DAT\nPROT_X.TXT\nProt_U.Dat\nprot_r.dat\n"},
    {"EveryFileAndFolderAfterACommand", kHostFolder, {"protocol-editor", "import", ""},
     "PROT_S.DAT\nPROT_X.TXT\nProt_U.Dat\nnode2\nnotes.txt\nprot_r.dat\n"},
    {"FilesAndFolders", kHostFolder, {"protocol-editor", "edit", "no"}, "node2\nnotes.txt\n"},
    {"PathsInAnotherFolder", kHostFolder, {"protocol-editor", "export", "node2/"}, "node2/PROT_R.DAT\n"},
    {"ExportOptions", {}, {"protocol-editor", "export", "-"}, "--\n--help\n"},
    {"CheckOptions", {}, {"protocol-editor", "check", "--"}, "--\n--help\n--strict\n"},
    {"ImportOptions", {}, {"protocol-editor", "import", "-"}, "--\n--allow-empty\n--append\n--help\n--replace\n"},
    {"ImportOptionsOnceEach", {}, {"protocol-editor", "import", "--allow-empty", "--a"}, "--append\n"},
    {"NoReplaceWithAppend", {}, {"protocol-editor", "import", "--append", "--"}, "--\n--allow-empty\n--help\n"},
    {"NoAppendWithReplace", {}, {"protocol-editor", "import", "--replace", "--a"}, "--allow-empty\n"},
    {"StrictIsChecksAlone", {}, {"protocol-editor", "export", "--s"}, ""},
    {"EditOptions", {}, {"protocol-editor", "edit", "--a"}, "--allow-empty\n"},
    {"TheFileAfterAnOption", kHostFolder, {"protocol-editor", "import", "--allow-empty", "P"},
     "PROT_S.DAT\nPROT_X.TXT\nProt_U.Dat\nprot_r.dat\n"},
    {"FilesOnlyAfterDoubleDash", {"-dashed.txt"}, {"protocol-editor", "import", "--", "-"}, "-dashed.txt\n"},
    {"NothingAfterExportsFile", kHostFolder, {"protocol-editor", "export", "PROT_S.DAT", ""}, ""},
    {"NothingAfterImportsFile", kHostFolder, {"protocol-editor", "import", "--", "-x", ""}, ""},
    {"CheckTakesMoreFiles", kHostFolder, {"protocol-editor", "check", "PROT_S.DAT", "pr"},
     "PROT_S.DAT\nProt_U.Dat\nprot_r.dat\n"},
};

class BashCompletion : public testing::TestWithParam<CompletionCase> {};

// Builds the case's folder, then has a fresh bash call the completion function directly, with the
// variables that bash itself would set at a Tab.
TEST_P(BashCompletion, OffersWhatTheCommandLineTakes) {
    if (findProgram("bash").empty()) GTEST_SKIP() << "bash is not installed";
    const CompletionCase& c = GetParam();
    HostFolder host;
    // The script lies in a folder of its own; in the host folder it would turn up among the
    // completed files.
    HostFolder scratch;
    for (const std::string& entry : c.entries) {
        if (entry.ends_with("/")) {
            // mkdir takes the name with its closing slash, so the entry needs no trimming.
            ASSERT_EQ(mkdir(host.pathOf(entry).c_str(), 0777), 0) << entry;
        } else {
            host.write(entry, "");
        }
    }
    writeWholeFile(scratch.pathOf("ask.sh"), kAskScript);
    // The two options keep the startup files of whoever runs the tests from defining completions
    // or changing shell settings. The arguments follow the script's order: completion, host
    // folder, words.
    std::string command = "bash --norc --noprofile " + quoted(scratch.pathOf("ask.sh")) + " " + quoted(kCompletion) +
                          " " + quoted(host.path());
    for (const std::string& word : c.words) command += " " + quoted(word);
    const ShellResult asked = runShell(scratch.path(), command);
    // Status 1 means that the completion could not be loaded or the folder not entered. Having
    // nothing to offer still ends with 0, as an if whose condition is false does in the shell.
    EXPECT_EQ(asked.status, 0) << asked.errors;
    EXPECT_EQ(asked.output, c.expected);
}

INSTANTIATE_TEST_SUITE_P(CommandLines, BashCompletion, testing::ValuesIn(kCases), CaseName());

// bash-completion loads it on demand by the program's name from a
// bash-completion/completions folder of XDG_DATA_DIRS, as `make install`
// and the package lay it out.
TEST(BashCompletionLoader, FindsItByTheProgramsName) {
    const std::string loader = "/usr/share/bash-completion/bash_completion";
    if (access(loader.c_str(), R_OK) != 0) GTEST_SKIP() << "bash-completion is not installed: its loader is not tried";
    HostFolder data;
    // mkdir makes one level at a time, so the outer folder comes first.
    ASSERT_EQ(mkdir(data.pathOf("bash-completion").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(data.pathOf("bash-completion/completions").c_str(), 0755), 0);
    // If the completion cannot be read, an empty file takes its place; it registers nothing, and
    // the comparison at the end fails.
    writeWholeFile(data.pathOf("bash-completion/completions/protocol-editor"), readWholeFile(kCompletion).value_or(""));
    // XDG_DATA_DIRS names the test's folder alone, and the user folder points to a name that is
    // never made, so a completion installed on the machine is not picked up from either. The steps
    // are joined by &&, so complete -p prints only after the loader has reported success.
    const ShellResult loaded = runShell(
        data.path(), "XDG_DATA_DIRS=" + quoted(data.path()) + " BASH_COMPLETION_USER_DIR=" + quoted(data.pathOf("none")) +
                         " bash --norc --noprofile -c 'source " + loader +
                         " && __load_completion protocol-editor && complete -p protocol-editor'");
    // complete -p prints the registration as a command, which shows both that the file was found
    // and that it ties its function to the program's name.
    EXPECT_EQ(loaded.output, "complete -F _protocol_editor protocol-editor\n") << loaded.errors;
}

}  // namespace
