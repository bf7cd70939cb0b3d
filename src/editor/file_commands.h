// The command-line commands: a protocol file as text for ordinary text tools
// (export), text made a protocol file's content (import), and a look for
// damage (check). Each runs to its end and ends the process with its status.
#pragma once

#include "editor/command_output.h"
#include "store/entry_text.h"

namespace editor {

// export FILE: the entries as lines of text on standard output.
[[noreturn]] void exportProtocolFile(const char* path);

// import FILE: the text on standard input becomes FILE's content, only
// when every line of it is valid; an empty text only with `allowEmpty`.
[[noreturn]] void importProtocolFile(const char* path, bool allowEmpty);

// Import's message for the first fault of a refused text, without the
// program's name and the line end:
// "line 3: description: 31 characters, at most 30".
void putTextFault(CommandOutput& output, const store::EntryTextFault& fault);

// check [FILE...]: one line on standard output for each fault of each
// file; with no file, the four protocol files of the current folder that
// exist.
[[noreturn]] void checkProtocolFiles(char* const* paths, int count);

}  // namespace editor
