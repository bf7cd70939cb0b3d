#include "editor/command_line.h"

#include "editor/command_output.h"
#include "editor/file_commands.h"

namespace editor {
namespace {

constexpr char kSynopsis[] =
    "Usage: protocol-editor [--help | --version]\n"
    "       protocol-editor export FILE\n"
    "       protocol-editor import FILE\n"
    "       protocol-editor edit [--allow-empty] FILE\n"
    "       protocol-editor check [FILE...]\n";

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
    "  import FILE      make the lines on standard input FILE's content (FILE\n"
    "                   is made where it does not exist); nothing is written\n"
    "                   unless every line is valid\n"
    "  edit [--allow-empty] FILE\n"
    "                   edit FILE's entries, as export writes them, in $VISUAL\n"
    "                   (else $EDITOR, else editor or vi), FILE locked\n"
    "                   meanwhile; a valid text that differs becomes FILE's\n"
    "                   content, an empty one only with --allow-empty or when\n"
    "                   confirmed\n"
    "  check [FILE...]  write each fault of each FILE (by default, the protocol\n"
    "                   files of the current folder) to standard output; exit\n"
    "                   status 1 when one is found\n"
    "\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "See protocol-editor(1).\n";

constexpr char kVersion[] = "protocol-editor " EDITOR_VERSION "\n";

constexpr char kHint[] = "Try 'protocol-editor --help' for more information.\n";

// The exit status of a command line that the editor does not take.
constexpr int kUsageStatus = 1;

struct CommandWord {
    const char* word;
    Request request;
    bool takesManyFiles;  // check: any number of files, none included
    const char* option;   // the one option it takes before its files (edit's --allow-empty), or nullptr
};

constexpr CommandWord kCommands[] = {
    {"export", Request::exportList, false, nullptr},
    {"import", Request::importList, false, nullptr},
    {"edit", Request::editList, false, "--allow-empty"},
    {"check", Request::check, true, nullptr},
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
    return {Request::refused, nullptr, 0, refusal, command, argument, false};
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
    return {request, nullptr, 0, Refusal::none, nullptr, nullptr, false};
}

// A command's files: every argument after the command word and its option.
// Any other argument that begins with "-" is an option that it does not
// take; "--" makes the rest files whatever they begin with, as it does for
// the ordinary tools.
CommandLine readCommand(const CommandWord& command, int argc, char** argv) {
    char** files = argv + 2;
    int count = argc - 2;
    bool optionGiven = false;
    while (command.option != nullptr && count > 0 && sameWord(files[0], command.option)) {
        optionGiven = true;
        ++files;
        --count;
    }
    if (count > 0 && sameWord(files[0], "--")) {
        ++files;
        --count;
    } else {
        for (int i = 0; i < count; ++i) {
            if (files[i][0] == '-' && files[i][1] != '\0') return refused(Refusal::unknownArgument, command.word, files[i]);
        }
    }
    if (!command.takesManyFiles && count == 0) return refused(Refusal::missingFile, command.word, nullptr);
    if (!command.takesManyFiles && count > 1) return refused(Refusal::extraArgument, command.word, files[1]);
    return {command.request, files, count, Refusal::none, nullptr, nullptr, optionGiven};
}

// Writes the texts on standard output in one write: 0, or the error number
// when they cannot be written.
uint16_t writeTexts(const char* first, const char* second = "") {
    putText(standardOutput(), first);
    putText(standardOutput(), second);
    return flushOutput(standardOutput());
}

// "protocol-editor: unknown argument 'x'" (or what else is wrong), the
// synopsis and the hint, on standard error in one write; the status is 1
// whether or not they can be written.
int refuse(const CommandLine& line) {
    CommandOutput& errors = standardError();
    putText(errors, "protocol-editor: ");
    if (line.command != nullptr) {
        putText(errors, line.command);
        putText(errors, ": ");
    }
    switch (line.refusal) {
        case Refusal::missingFile: putText(errors, "missing FILE"); break;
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

int runCommandLine(const CommandLine& line, char* const* environment) {
    switch (line.request) {
        case Request::help: return writeTexts(kSynopsis, kDescription);
        case Request::version: return writeTexts(kVersion);
        case Request::exportList: exportProtocolFile(line.files[0]);
        case Request::importList: importProtocolFile(line.files[0]);
        case Request::editList: editProtocolFile(line.files[0], line.allowEmpty ? EmptyList::allowed : EmptyList::askFirst, environment);
        case Request::check: checkProtocolFiles(line.files, line.fileCount);
        case Request::refused: return refuse(line);
        case Request::dialogue: break;
    }
    return 0;
}

}  // namespace editor
