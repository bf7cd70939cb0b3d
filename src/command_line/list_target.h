// What import and edit share: the FILE of their command line, opened under
// the one editor's lock, and its new content put in place as S puts it.
#pragma once

#include <cstdint>

#include "store/protocol_entry.h"
#include "store/record_file.h"

namespace command_line {

// Makes FILE's folder the current one, binds its last part (a protocol
// file's name, of at most 15 characters) to `file` and opens it for
// editing, as the dialogue's load does: with the one editor's lock (32
// while a dialogue, an import or an edit has it), kept until the new
// content is in place. Given a `list`, the records are read into it in the
// same call, as the load reads them (store::openAndReadRecords), and
// `reading` says what the read brought (nothing when FILE did not open,
// and with no list); store::takeReadList makes them the list. A FILE that
// does not exist is not an error: `exists` says so, and replaceListContent
// makes it. Returns the error number of the open, not the read's.
uint16_t openListFile(const char* path, store::RecordFile& file, store::ProtocolList* list,
                      store::RecordReading& reading, bool& exists);

// The entries become the file's content as S makes them its content: whole
// or not at all. A file that did not exist is made only where no file of
// that name has appeared meanwhile. Closes the file; returns the error
// number.
uint16_t replaceListContent(store::RecordFile& file, const store::ProtocolList& list, bool exists);

// Closes the file if it is open and ends the command with the failure's
// message ("protocol-editor: NAME: reason") and number.
[[noreturn]] void failOn(store::RecordFile& file, const char* name, uint16_t error);

}  // namespace command_line
