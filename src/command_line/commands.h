// The command-line commands: a protocol file as text for ordinary text tools
// (export), text made a protocol file's content (import), the two at once
// through the operator's editor (edit), and a look for damage (check).
// Each runs to its end and ends the process with its status.
#pragma once

#include "command_line/output.h"
#include "store/entry_checks.h"
#include "store/entry_text.h"

namespace command_line {

// export FILE: the entries as lines of text on standard output.
[[noreturn]] void exportProtocolFile(const char* path);

// How import takes its text.
struct ImportChoices {
    bool allowEmpty;  // an empty text makes an empty list (or, appended, adds nothing)
    bool append;      // the text's entries go behind FILE's
    bool replace;     // FILE is replaced even when it is no protocol list
};

// import FILE: the text on standard input becomes FILE's content (or, with
// `append`, is added behind it), only when every line of it is valid and
// FILE is a sound list or missing; an empty text only with `allowEmpty`.
[[noreturn]] void importProtocolFile(const char* path, const ImportChoices& choices);

// Import's message for the first fault of a refused text, without the
// program's name and the line end:
// "line 3: description: 31 characters, at most 30".
void putTextFault(PlainOutput& output, const store::EntryTextFault& fault);
// The same on standard error, as "protocol-editor: line 3: ..." and its line end.
void reportRefusedText(const store::EntryTextFault& fault);

// "description", "program name", ...: how the messages name a field.
const char* entryFieldName(store::EntryField field);

// "record 3: description: length 31, at most 30"
void putLongText(PlainOutput& output, int64_t recordNumber, const store::LongText& text);

// A warning of an entry, behind the words that say which one it is:
// "letter: l is lower case", "letter: Z is line 1's letter too" (the
// earlier entry as `earlierUnit` and `earlierNumber` name it),
// "description: control byte \x1b", "command line: no blank in front, ...".
void putEntryWarning(PlainOutput& output, const store::EntryWarning& warning, const char* earlierUnit,
                     int64_t earlierNumber);

// The warnings of the entries [from, list.count) of a text just read, on
// standard error, one line each: "protocol-editor: warning: line 2: ...";
// `lines` gives each entry's line, and an earlier entry before `from` is
// named as a record of the file.
void reportTextWarnings(const store::ProtocolList& list, int16_t from, const store::EntryLines& lines);

// Whether edit may leave FILE with no entries: only with --allow-empty, or
// when the operator says so at the terminal.
enum class EmptyList : uint8_t { askFirst, allowed };

// edit [--allow-empty] FILE: the entries as text in the operator's editor,
// run in the environment the program was started with; the text that comes back, when every line of it
// is valid, becomes FILE's content.
[[noreturn]] void editProtocolFile(const char* path, EmptyList emptyList);

// check [FILE...]: one line on standard output for each fault of each
// file; with no file, the four protocol files of the current folder that
// exist. The warnings of entries go to standard error, or with `strict`
// are faults.
[[noreturn]] void checkProtocolFiles(char* const* paths, int count, bool strict);

}  // namespace command_line
