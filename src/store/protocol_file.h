// The protocol file operations of the editor: existence test, default file,
// load and save.
#pragma once

#include "console/text.h"
#include "store/protocol_entry.h"
#include "store/record_file.h"

namespace store {

// True when the named file would open for editing (for reading and writing,
// or for reading on a read-only file system), found whatever the case of
// its name; nothing is opened for writing.
bool protocolFileExists(const console::Text<kFileNameCapacity>& name);

// Makes the named file hold the default entry alone, where no file, link or
// folder of that name exists in any case of its letters; an existing one is
// never replaced. Unchecked: returns the error number that the last failing
// step left (103 when the file cannot be made, since the write and the close
// then find it not open; 101 when the record cannot be written in full).
uint16_t createDefaultProtocolFile(const console::Text<kFileNameCapacity>& name);

// Opens the bound file for editing (found whatever the case of its name, and
// locked until it is closed: 32 when another editor has it) and reads every
// record into the list, in one call to the system layer
// (openAndReadRecords). Checked: a failure ends the run, the open's at its
// own check and then the read's at the next.
void loadProtocolList(ProtocolList& list, RecordFile& file);

// Makes the list of the records that openAndReadRecords read into it, as
// the load takes them: each text with at most its field's room and zeros
// past its length; no entries when `reading` makes no list. Unchecked:
// returns the error number (the read's, 100 for a partial last record, 107
// past 120 records).
uint16_t takeReadList(ProtocolList& list, const RecordReading& reading);

// Cuts every entry of the list as the load takes it: each text with at most
// its field's room and zeros past its length.
void cutLoadedList(ProtocolList& list);

// Replaces the file's content with entries 1 to count, whole or not at all
// where that can be done, keeping the lock. Checked.
void saveProtocolList(const ProtocolList& list, RecordFile& file);

}  // namespace store
