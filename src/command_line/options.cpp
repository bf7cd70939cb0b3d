#include "command_line/options.h"

#include "command_line/commands.h"
#include "command_line/output.h"
#include "os/process.h"

namespace command_line {
namespace {

constexpr char kSynopsis[] =
    "Usage: protocol-editor [--help | --version]\n"
    "       protocol-editor export FILE\n"
    "       protocol-editor import [--append] [--allow-empty] [--replace] FILE\n"
    "       protocol-editor edit [--allow-empty] FILE\n"
    "       protocol-editor check [--strict] [FILE...]\n";

constexpr char kDescription[] =
    "\n"
    "Edits the host's lists of external file-transfer protocols: asks which of\n"
    "PROT_R.DAT (uploads), PROT_S.DAT (downloads), PROT_U.DAT (batch uploads) or\n"
    "PROT_D.DAT (batch downloads) in the current folder to open, then lists,\n"
    "adds, deletes and saves entries through a dialogue on standard input and\n"
    "output. PROT_R.DAT and PROT_S.DAT are made with one default entry where\n"
    "they do not exist; only the Save command changes the chosen file.\n"
    "\n"
    "Commands, for editing a list with ordinary text tools:\n"
    "  export FILE      write FILE's entries to standard output, one line each:\n"
    "                   letter, description, program name and command line,\n"
    "                   separated by TABs, in UTF-8\n"
    "  import [--append] [--allow-empty] [--replace] FILE\n"
    "                   make the lines on standard input FILE's content (FILE\n"
    "                   is made where it does not exist), or with --append add\n"
    "                   them behind its entries; nothing is written unless\n"
    "                   every line is valid, an empty input only with\n"
    "                   --allow-empty, and a FILE that is no protocol list is\n"
    "                   replaced only with --replace\n"
    "  edit [--allow-empty] FILE\n"
    "                   edit FILE's entries, as export writes them, in $VISUAL\n"
    "                   (else $EDITOR, else editor or vi), FILE locked\n"
    "                   meanwhile; a valid text that differs becomes FILE's\n"
    "                   content, an empty one only with --allow-empty or when\n"
    "                   confirmed\n"
    "  check [--strict] [FILE...]\n"
    "                   write each fault of each FILE (by default, the protocol\n"
    "                   files of the current folder) to standard output, and\n"
    "                   warnings of entries the host may misread to standard\n"
    "                   error (with --strict: as faults); exit status 1 when a\n"
    "                   fault is found\n"
    "\n"
    "  --help     print this text and exit (after a command: that command's)\n"
    "  --version  print the version and exit\n"
    "\n"
    "See protocol-editor(1).\n";

constexpr char kVersion[] = "protocol-editor " EDITOR_VERSION "\n";

constexpr char kHint[] = "Try 'protocol-editor --help' for more information.\n";

// The exit status of a command line that the editor does not take.
constexpr int kUsageStatus = 1;

constexpr char kExportHelp[] =
    "Usage: protocol-editor export FILE\n"
    "\n"
    "Writes FILE's entries to standard output, one line each in list order:\n"
    "letter, description, program name and command line, separated by TABs and\n"
    "ended by LF, in UTF-8 (TAB as \\t, backslash as \\\\, other control bytes as\n"
    "\\xHH). FILE is found whatever the case of its last part's letters. A file\n"
    "the dialogue would not load, or one that is no regular file, writes no\n"
    "line. Nothing is changed.\n"
    "\n"
    "See protocol-editor(1).\n";

constexpr char kImportHelp[] =
    "Usage: protocol-editor import [--append] [--allow-empty] [--replace] FILE\n"
    "\n"
    "Makes the lines on standard input, as export writes them, FILE's content;\n"
    "FILE is made where it does not exist. Nothing is written unless every line\n"
    "is valid; the first fault is named with its line and field. Lines may end\n"
    "in LF or CR LF; empty lines are skipped; a UTF-8 byte-order mark is\n"
    "skipped. Entries the host may misread are warned of on standard error.\n"
    "Standard input may not be a terminal (protocol-editor edit FILE edits at\n"
    "one). A FILE that exists and is no sound protocol list is left as it is.\n"
    "\n"
    "  --append       add the entries behind FILE's, in the same run and under\n"
    "                 the same lock; a damaged FILE, or more than 120 entries\n"
    "                 in all, is refused and FILE left as it was\n"
    "  --allow-empty  an input with no entries makes FILE an empty list (with\n"
    "                 --append: adds nothing); without it, such an input is\n"
    "                 refused and FILE left as it was\n"
    "  --replace      replace FILE even when it is no protocol list (a text\n"
    "                 file, a damaged list)\n"
    "\n"
    "See protocol-editor(1).\n";

constexpr char kEditHelp[] =
    "Usage: protocol-editor edit [--allow-empty] FILE\n"
    "\n"
    "Writes FILE's entries, as export writes them, to a private text file and\n"
    "runs the operator's editor on it ($VISUAL, else $EDITOR, else editor, else\n"
    "vi), FILE locked meanwhile. Once the editor exits with 0, a valid text\n"
    "that differs from the list becomes FILE's content; at a terminal a\n"
    "refused text is named and the question is whether to edit it again.\n"
    "\n"
    "Empty lines are skipped; entries the host may misread are warned of. What\n"
    "was saved, or that no changes were made, is said on standard error.\n"
    "\n"
    "  --allow-empty  a text with no entries makes FILE an empty list; without\n"
    "                 it, such a text is saved only when confirmed at a terminal\n"
    "\n"
    "See protocol-editor(1).\n";

constexpr char kCheckHelp[] =
    "Usage: protocol-editor check [--strict] [FILE...]\n"
    "\n"
    "Writes one line to standard output for each fault of each FILE (by default\n"
    "PROT_R.DAT, PROT_S.DAT, PROT_U.DAT and PROT_D.DAT of the current folder\n"
    "that exist; none of them is status 2): a length byte larger than its\n"
    "field, a partial record, more than 120 records. Entries the host may\n"
    "misread (a lower-case or repeated letter, a control byte, a command line\n"
    "without its leading blank) are warned of on standard error. Exit status 0\n"
    "when every file is sound, 1 when a fault was found. Nothing is changed.\n"
    "\n"
    "  --strict  the warnings are faults, on standard output\n"
    "\n"
    "See protocol-editor(1).\n";

// The options beside --help, each with the commands that take it.
enum CommandBit : uint8_t { kExport = 1, kImport = 2, kEdit = 4, kCheck = 8 };

struct OptionWord {
    const char* word;
    uint8_t commands;                // CommandBit of those that take it
    bool CommandOptions::*setting;
};

constexpr OptionWord kOptions[] = {
    {"--allow-empty", kImport | kEdit, &CommandOptions::allowEmpty},
    {"--append", kImport, &CommandOptions::append},
    {"--replace", kImport, &CommandOptions::replace},
    {"--strict", kCheck, &CommandOptions::strict},
};

struct CommandWord {
    const char* word;
    Request request;
    CommandBit bit;
    bool takesManyFiles;  // check: any number of files, none included
    const char* help;     // the command's --help
};

constexpr CommandWord kCommands[] = {
    {"export", Request::exportList, kExport, false, kExportHelp},
    {"import", Request::importList, kImport, false, kImportHelp},
    {"edit", Request::editList, kEdit, false, kEditHelp},
    {"check", Request::check, kCheck, true, kCheckHelp},
};

// strcmp would cost the dynamic linker one more symbol lookup on every
// command line, more than the comparisons themselves.
bool sameWord(const char* a, const char* b) {
    for (; *a == *b; ++a, ++b) {
        if (*a == '\0') return true;
    }
    return false;
}

CommandLine refused(Refusal refusal, const char* command, const char* argument) {
    return {Request::refused, nullptr, 0, refusal, command, argument, {}};
}

// --help and --version, in any number; the first of the two wins.
CommandLine readInformationRequest(int argc, char** argv) {
    Request request = Request::dialogue;
    for (int i = 1; i < argc; ++i) {
        if (sameWord(argv[i], "--help")) {
            if (request != Request::version) request = Request::help;
        } else if (sameWord(argv[i], "--version")) {
            if (request != Request::help) request = Request::version;
        } else {
            return refused(Refusal::unknownArgument, nullptr, argv[i]);
        }
    }
    return {request, nullptr, 0, Refusal::none, nullptr, nullptr, {}};
}

// The option of that word that the command takes, nullptr for none.
const OptionWord* findOption(const CommandWord& command, const char* argument) {
    for (const OptionWord& option : kOptions) {
        if ((option.commands & command.bit) != 0 && sameWord(argument, option.word)) return &option;
    }
    return nullptr;
}

// A command's options and files: every argument after the command word.
// One that begins with "-" is an option (--help, and those of kOptions),
// wherever it stands; "--" makes the rest files whatever they begin with,
// as it does for the ordinary tools. --help answers whatever else the line
// holds, but for an unknown option before it.
CommandLine readCommand(const CommandWord& command, int argc, char** argv) {
    char* const* arguments = argv + 2;
    const int argumentCount = argc - 2;
    char** files = argv + 2;  // the files are gathered at the front, in order
    int count = 0;
    CommandOptions options{};
    for (int i = 0; i < argumentCount; ++i) {
        char* argument = arguments[i];
        if (sameWord(argument, "--")) {
            for (++i; i < argumentCount; ++i) files[count++] = arguments[i];
            break;
        }
        if (argument[0] != '-' || argument[1] == '\0') {
            files[count++] = argument;
        } else if (sameWord(argument, "--help")) {
            return {Request::commandHelp, nullptr, 0, Refusal::none, command.help, nullptr, {}};
        } else if (const OptionWord* option = findOption(command, argument)) {
            options.*option->setting = true;
        } else {
            return refused(Refusal::unknownArgument, command.word, argument);
        }
    }
    if (!command.takesManyFiles && count == 0) return refused(Refusal::missingFile, command.word, nullptr);
    if (!command.takesManyFiles && count > 1) return refused(Refusal::extraArgument, command.word, files[1]);
    // Adding to a list and replacing what is no list contradict each other.
    if (options.append && options.replace) return refused(Refusal::appendAndReplace, command.word, nullptr);
    return {command.request, files, count, Refusal::none, nullptr, nullptr, options};
}

// Writes the texts on standard output in one write and ends as a command
// ends: 0, or the failed write's message and number.
[[noreturn]] void writeTexts(const char* first, const char* second = "") {
    putText(standardOutput(), first);
    putText(standardOutput(), second);
    endCommand(0);
}

// "protocol-editor: unknown argument 'x'" (or what else is wrong), the
// synopsis and the hint, on standard error in one write; the status is 1
// whether or not they can be written.
int refuse(const CommandLine& line) {
    PlainOutput& errors = standardError();
    putText(errors, "protocol-editor: ");
    if (line.command != nullptr) {
        putText(errors, line.command);
        putText(errors, ": ");
    }
    switch (line.refusal) {
        case Refusal::missingFile: putText(errors, "missing FILE"); break;
        case Refusal::appendAndReplace: putText(errors, "--append and --replace do not go together"); break;
        case Refusal::extraArgument: putText(errors, "extra argument '"); break;
        default: putText(errors, "unknown argument '"); break;
    }
    if (line.argument != nullptr) {
        putText(errors, line.argument);
        putText(errors, "'");
    }
    putText(errors, "\n");
    putText(errors, kSynopsis);
    putText(errors, kHint);
    flushOutput(errors);
    return kUsageStatus;
}

}  // namespace

CommandLine readCommandLine(int argc, char** argv) {
    if (argc >= 2) {
        for (const CommandWord& command : kCommands) {
            if (sameWord(argv[1], command.word)) return readCommand(command, argc, argv);
        }
    }
    return readInformationRequest(argc, argv);
}

int runCommandLine(const CommandLine& line) {
    // One start for every answer of the command line, --help and a refusal
    // as much as a command: a closed pipe is then a failed write, and a
    // Ctrl-C waits for the end of a save.
    os::startProcess();
    switch (line.request) {
        case Request::help: writeTexts(kSynopsis, kDescription);
        case Request::version: writeTexts(kVersion);
        case Request::commandHelp: writeTexts(line.command);
        case Request::exportList: exportProtocolFile(line.files[0]);
        case Request::importList:
            importProtocolFile(line.files[0], {line.options.allowEmpty, line.options.append, line.options.replace});
        case Request::editList:
            editProtocolFile(line.files[0], line.options.allowEmpty ? EmptyList::allowed : EmptyList::askFirst);
        case Request::check: checkProtocolFiles(line.files, line.fileCount, line.options.strict);
        case Request::refused: return refuse(line);
        case Request::dialogue: break;
    }
    return 0;
}

}  // namespace command_line
