// The command-line commands: a protocol file as text for ordinary text tools
// (export), text made a protocol file's content (import), the two at once
// through the operator's editor (edit), and a look for damage (check).
// Each runs to its end and ends the process with its status.
#pragma once

#include "command_line/output.h"
#include "store/entry_text.h"

namespace command_line {

// export FILE: the entries as lines of text on standard output.
[[noreturn]] void exportProtocolFile(const char* path);

// import FILE: the text on standard input becomes FILE's content, only
// when every line of it is valid; an empty text only with `allowEmpty`.
[[noreturn]] void importProtocolFile(const char* path, bool allowEmpty);

// Import's message for the first fault of a refused text, without the
// program's name and the line end:
// "line 3: description: 31 characters, at most 30".
void putTextFault(PlainOutput& output, const store::EntryTextFault& fault);
// The same on standard error, as "protocol-editor: line 3: ..." and its line end.
void reportRefusedText(const store::EntryTextFault& fault);

// Whether edit may leave FILE with no entries: only with --allow-empty, or
// when the operator says so at the terminal.
enum class EmptyList : uint8_t { askFirst, allowed };

// edit [--allow-empty] FILE: the entries as text in the operator's editor,
// which gets `environment`; the text that comes back, when every line of it
// is valid, becomes FILE's content.
[[noreturn]] void editProtocolFile(const char* path, EmptyList emptyList, char* const* environment);

// check [FILE...]: one line on standard output for each fault of each
// file; with no file, the four protocol files of the current folder that
// exist.
[[noreturn]] void checkProtocolFiles(char* const* paths, int count);

}  // namespace command_line
