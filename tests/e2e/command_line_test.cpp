/*
 * Runs the editor with command lines that are answered or refused by their arguments alone, and
 * checks exit status, output and the files left in the folder. Two tables hold the expectations:
 * one of requests for help or version, one of refused command lines; a parameterized test turns
 * every row of them into a run of its own. Each run starts in a new HostFolder, so an empty
 * listing afterwards shows that the editor made no file. The last suite writes its files first,
 * since there a command has to get through to its FILE.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "support/case_name.h"
#include "support/editor_run.h"

namespace {

using cases::operator<<;

struct InformationCase {
    const char* name;
    std::vector<std::string> arguments;
    // Ends with the line feed, so a first line that goes on after the expected words does not
    // match.
    const char* firstLine;  // of what standard output must hold
};

// EDITOR_VERSION is joined to its neighbours by the compiler, so it has to be a string literal.
// The import and check rows also pin that --help is honoured after a FILE or an option, not just
// directly behind the command.
const InformationCase kInformationCases[] = {
    {"Help", {"--help"}, "Usage: protocol-editor [--help | --version]\n"},
    {"Version", {"--version"}, "protocol-editor " EDITOR_VERSION "\n"},
    {"FirstOfTheTwoWins", {"--version", "--help"}, "protocol-editor " EDITOR_VERSION "\n"},
    {"HelpOfExport", {"export", "--help"}, "Usage: protocol-editor export FILE\n"},
    {"HelpOfImport", {"import", "--help"}, "Usage: protocol-editor import [--append] [--allow-empty] [--replace] FILE\n"},
    {"HelpOfImportWithAFile", {"import", "PROT_R.DAT", "--help"},
     "Usage: protocol-editor import [--append] [--allow-empty] [--replace] FILE\n"},
    {"HelpOfImportWithItsOptions", {"import", "--append", "--help"},
     "Usage: protocol-editor import [--append] [--allow-empty] [--replace] FILE\n"},
    {"HelpOfCheck", {"check", "--help"}, "Usage: protocol-editor check [--strict] [FILE...]\n"},
    {"HelpOfCheckWithStrict", {"check", "--strict", "--help"}, "Usage: protocol-editor check [--strict] [FILE...]\n"},
};

class InformationArgument : public testing::TestWithParam<InformationCase> {};

}  // namespace

// The editor answers --help and --version with words and makes no file:
// neither the two default protocol files nor anything else.
TEST_P(InformationArgument, PrintsItAndTouchesNoFile) {
    const InformationCase& c = GetParam();
    // Standard output is tried both as a file and as a pipe, with a new folder for each, so that
    // the listing at the end belongs to one run only.
    for (const OutputKind output : {OutputKind::file, OutputKind::pipe}) {
        HostFolder host;
        // The input holds lines that a dialogue could read. Had one started, its default files
        // would show in the listing below.
        const RunResult run = runEditor(host, {.input = crlf({"r", "q"}), .outputKind = output, .arguments = c.arguments});
        EXPECT_EQ(run.exitStatus, 0);
        // Only as many bytes as firstLine has are compared, so the rest of a help text may change
        // freely. Shorter output gives a shorter substr and fails the comparison.
        EXPECT_EQ(run.output.substr(0, strlen(c.firstLine)), c.firstLine);
        EXPECT_EQ(run.output.back(), '\n');
        EXPECT_EQ(run.output.find('\r'), std::string::npos) << "Linux text, not the dialogue's CR LF";
        EXPECT_EQ(host.listing(), "");
    }
}

// ValuesIn walks the whole array: a row added to the table is a further test without any change
// here.
INSTANTIATE_TEST_SUITE_P(CommandLine, InformationArgument, testing::ValuesIn(kInformationCases),
                         CaseName());

TEST(CommandLine, UsageNamesTheFilesAndTheManualPage) {
    HostFolder host;
    const RunResult run = runEditor(host, {.input = "", .arguments = {"--help"}});
    for (const char* word : {"PROT_R.DAT", "PROT_S.DAT", "PROT_U.DAT", "PROT_D.DAT", "--version", "protocol-editor(1)",
                             "export FILE", "import [--append] [--allow-empty] [--replace] FILE",
                             "edit [--allow-empty] FILE", "check [--strict] [FILE...]"}) {
        // The search covers the whole text, so the order and layout of the help are left open; the
        // streamed word tells which one is missing.
        EXPECT_NE(run.output.find(word), std::string::npos) << word;
    }
}

TEST(CommandLine, UsageThatCannotBeWrittenFails) {
    HostFolder host;
    const RunResult run = runEditor(host, {.input = "", .outputKind = OutputKind::devFull, .arguments = {"--help"}});
    // The status differs from the 1 of a refused command line, so a caller can tell lost output
    // from wrong arguments.
    EXPECT_EQ(run.exitStatus, 101);
    EXPECT_EQ(host.listing(), "");
}

namespace {

// Compared byte for byte in every refusal, so a changed option or command in the editor's synopsis
// must be changed here too, and in the first lines of kInformationCases.
const std::string kSynopsis =
    "Usage: protocol-editor [--help | --version]\n"
    "       protocol-editor export FILE\n"
    "       protocol-editor import [--append] [--allow-empty] [--replace] FILE\n"
    "       protocol-editor edit [--allow-empty] FILE\n"
    "       protocol-editor check [--strict] [FILE...]\n";

struct RefusedCase {
    const char* name;
    std::vector<std::string> arguments;
    // Given without the program's name and the line feed, which the test puts around it.
    const char* complaint;  // the first line, which says what is wrong
};

// The first argument that does not fit is the one named: "-x --help" complains of -x. A valid one
// before it does not help: "--version extra" prints no version but complains of extra. Complaints
// about a command's own arguments begin with the command's name. "--" is unknown in place of a
// command, but behind import it is accepted, and what is missing then is FILE.
const RefusedCase kRefusedCases[] = {
    {"ShortOption", {"-h"}, "unknown argument '-h'"},
    {"FileName", {"PROT_R.DAT"}, "unknown argument 'PROT_R.DAT'"},
    {"EmptyArgument", {""}, "unknown argument ''"},
    {"DoubleDash", {"--"}, "unknown argument '--'"},
    {"UnknownBeforeHelp", {"-x", "--help"}, "unknown argument '-x'"},
    {"UnknownAfterVersion", {"--version", "extra"}, "unknown argument 'extra'"},
    {"UnknownCommand", {"list", "PROT_R.DAT"}, "unknown argument 'list'"},
    {"CommandInUpperCase", {"EXPORT", "PROT_R.DAT"}, "unknown argument 'EXPORT'"},
    {"CommandAfterHelp", {"--help", "export", "PROT_R.DAT"}, "unknown argument 'export'"},
    {"ExportWithoutFile", {"export"}, "export: missing FILE"},
    {"ImportWithoutFile", {"import"}, "import: missing FILE"},
    {"ImportWithOnlyTheDoubleDash", {"import", "--"}, "import: missing FILE"},
    {"ExportOfTwoFiles", {"export", "PROT_R.DAT", "PROT_S.DAT"}, "export: extra argument 'PROT_S.DAT'"},
    {"ImportIntoTwoFiles", {"import", "PROT_R.DAT", "PROT_S.DAT"}, "import: extra argument 'PROT_S.DAT'"},
    {"OptionOfImport", {"import", "-f", "PROT_R.DAT"}, "import: unknown argument '-f'"},
    {"AllowEmptyOfExport", {"export", "--allow-empty", "PROT_R.DAT"}, "export: unknown argument '--allow-empty'"},
    {"UnknownOptionBeforeHelp", {"check", "-v", "--help"}, "check: unknown argument '-v'"},
    {"OptionAmongFilesToCheck", {"check", "PROT_R.DAT", "-v"}, "check: unknown argument '-v'"},
    {"EditWithoutFile", {"edit"}, "edit: missing FILE"},
    {"EditWithOnlyItsOption", {"edit", "--allow-empty"}, "edit: missing FILE"},
    {"EditOfTwoFiles", {"edit", "--allow-empty", "PROT_R.DAT", "PROT_S.DAT"}, "edit: extra argument 'PROT_S.DAT'"},
    {"EditAndImportsOptionIsNotExports", {"export", "--allow-empty", "PROT_R.DAT"},
     "export: unknown argument '--allow-empty'"},
    {"EditAndImportsOptionIsNotChecks", {"check", "--allow-empty"}, "check: unknown argument '--allow-empty'"},
    {"OtherOptionOfEdit", {"edit", "-f", "PROT_R.DAT"}, "edit: unknown argument '-f'"},
    {"AppendIsImportsAlone", {"edit", "--append", "PROT_R.DAT"}, "edit: unknown argument '--append'"},
    {"ReplaceIsImportsAlone", {"export", "--replace", "PROT_R.DAT"}, "export: unknown argument '--replace'"},
    {"StrictIsChecksAlone", {"import", "--strict", "PROT_R.DAT"}, "import: unknown argument '--strict'"},
    {"AppendAndReplace", {"import", "--append", "--replace", "PROT_R.DAT"},
     "import: --append and --replace do not go together"},
    {"AppendWithoutFile", {"import", "--append"}, "import: missing FILE"},
};

class RefusedArgument : public testing::TestWithParam<RefusedCase> {};

}  // namespace

// A command line the editor does not take is refused before anything
// starts: a short usage on standard error, status 1, nothing on standard
// output, and no file made: neither a default file nor a command's FILE.
TEST_P(RefusedArgument, ExplainsOnStandardErrorAndTouchesNoFile) {
    const RefusedCase& c = GetParam();
    HostFolder host;
    // The folder is empty, so the files named in the rows do not exist. That the complaint is
    // still about the arguments shows that they are checked before FILE is opened.
    const RunResult run = runEditor(host, {.input = crlf({"r", "q"}), .arguments = c.arguments});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.output, "");
    // Equality, not a search: for "export" alone the text is "protocol-editor: export: missing
    // FILE", the synopsis and the closing hint, with nothing before, between or after.
    EXPECT_EQ(run.errorOutput, std::string("protocol-editor: ") + c.complaint + "\n" + kSynopsis +
                                   "Try 'protocol-editor --help' for more information.\n");
    EXPECT_EQ(host.listing(), "");
}

INSTANTIATE_TEST_SUITE_P(CommandLine, RefusedArgument, testing::ValuesIn(kRefusedCases),
                         CaseName());

// A file whose name begins with "-" is reached behind "--", as with the
// ordinary tools.
namespace {

struct DashFileCase {
    const char* name;
    const char* file;
};

}  // namespace

class CommandLineDoubleDash : public testing::TestWithParam<DashFileCase> {};

TEST_P(CommandLineDoubleDash, EndsTheOptionsOfACommand) {
    HostFolder host;
    // Both files are there in either case, so the name behind "--" alone decides which one is
    // exported.
    host.write("-v", defaultRecord());
    host.write("--help", defaultRecord());
    const RunResult run = runEditor(host, {.input = "", .arguments = {"export", "--", GetParam().file}});
    EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
    // The status alone would not do for the file named --help: "export --help" also ends with 0,
    // but prints the usage. Only the record's line proves that the file was read. The space after
    // the last tab is part of the fourth field.
    EXPECT_EQ(run.output, "Z\tDSZ External Zmodem\tDSZ.COM\t port %1 speed %2 sz %3\n");
}

INSTANTIATE_TEST_SUITE_P(CommandLine, CommandLineDoubleDash,
                         testing::Values(DashFileCase{"FileNamedLikeAnOption", "-v"},
                                         DashFileCase{"FileNamedLikeHelp", "--help"}),
                         CaseName());
