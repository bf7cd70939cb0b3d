// The command line: nothing for the dialogue, --help or --version, or one of
// the commands export, import, edit and check with its files.
#pragma once

#include <cstdint>

namespace command_line {

enum class Request : uint8_t { dialogue, help, version, commandHelp, exportList, importList, editList, check, refused };

// Why a command line is refused.
enum class Refusal : uint8_t { none, unknownArgument, missingFile, extraArgument, appendAndReplace };

// The options a command takes besides --help.
struct CommandOptions {
    bool allowEmpty;  // import and edit --allow-empty: an empty text makes an empty list
    bool append;      // import --append: the text's entries go behind FILE's
    bool replace;     // import --replace: FILE is replaced even when it is no protocol list
    bool strict;      // check --strict: the warnings of entries are faults
};

struct CommandLine {
    Request request;
    char* const* files;  // the command's files, in argv
    int fileCount;
    Refusal refusal;
    const char* command;   // of a refused command line: the command word, or nullptr; of a command's --help: its text
    const char* argument;  // of a refused command line: the argument it names
    CommandOptions options;
};

// What the command line asks for. Anything the editor does not take refuses
// the whole line, so that nothing starts (and no file is touched) on a
// mistyped word.
CommandLine readCommandLine(int argc, char** argv);

// Answers --help and --version or runs a command (neither returns: they
// end as a command ends); answers a refused command line and returns its exit status.
int runCommandLine(const CommandLine& line);

}  // namespace command_line
