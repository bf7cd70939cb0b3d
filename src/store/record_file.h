// A file of fixed-size records, bound to a name. Every operation that can
// fail returns its error number, 0 on success; the caller decides what a
// failure means (the dialogue's check ends the run with its report, the
// commands name it in a message). A list to be edited is opened and read
// in one call to the system layer (openAndReadRecords).
//
// A file opened for editing holds the one editor's lock from its open to its
// close, and each new content keeps it: a second editor of the same file,
// through this store, is refused with 32 at its open.
#pragma once

#include <cstdint>

#include "console/text.h"
#include "os/file_replacement.h"
#include "os/files.h"
#include "store/protocol_entry.h"
#include "store/record_scan.h"

namespace store {

// A protocol file's name: a plain name of the current folder, as long as
// the file layer takes.
constexpr int kFileNameCapacity = static_cast<int>(os::kMaxNameLength);
constexpr int kRecordSize = static_cast<int>(sizeof(ProtocolEntry));

struct RecordFile {
    char name[kFileNameCapacity + 1];  // NUL-terminated; once opened, the name as the folder spells it
    bool nameIsPlain;                  // holds no "/" and no NUL
    os::FileHandle fd;                 // the open file; os::kNoFile while closed
};

// Ties the file to a name and marks it closed; touches no file.
void bindFile(RecordFile& file, const console::Text<kFileNameCapacity>& name);

// Whether openForEditing would open the file, asked without opening it (so
// nothing is copied up or reported written to watchers). The name is found
// whatever the case of its letters (the exact name first). Returns its own
// error (0 when it would open); the file stays closed.
uint16_t testForEditing(RecordFile& file);

// Opens the existing file for reading and writing at position 0, closing it
// first if it is open, found as testForEditing finds it, and takes the one
// editor's lock: 32 when another editor (or any user of this store) has the
// file open for editing. On a read-only file system it opens for reading
// alone.
uint16_t openForEditing(RecordFile& file);

// openForEditing, and once the file is open, its records read into `list`
// in the same call to the system layer (up to 120 records, into
// list.entries, and whether more follow; list.count is left alone).
// Returns the open's error, as openForEditing does; `reading` gets what
// the read brought, its own error included (listReadingError tells what
// it means for the list), and nothing when the open failed.
uint16_t openAndReadRecords(RecordFile& file, ProtocolList& list, RecordReading& reading);

// The error of the file's opening, passed on: when it is 108, the names
// found in other cases go to standard error first, so that the operator
// sees, beside the dialogue's report, which files to sort out.
uint16_t withCaseVariantsNamed(const RecordFile& file, uint16_t error);

// Replaces the file's content with the `count` records at `records`, whole,
// in one call to the system layer, opening it for editing first if it is
// closed: beside the file and renamed over it where that keeps the file's
// owner, group, mode and links, else over the file itself under a journal.
// A failure part-way leaves the old content wherever that can be done. The
// name is found again first, as the folder spells it now: the file renamed
// to another spelling of the name is saved under that one; with nothing at
// the name, the content is made anew there; anything else at the name
// (another file, a folder, a FIFO, a link that leads nowhere, several
// spellings) is 33, and nothing is written. The outcome names the step
// that failed: the start (the open, the look at the name, the new file or
// the journal made), the write of the content, or the putting in place.
os::SaveOutcome saveRecords(RecordFile& file, const void* records, int32_t count);

// Makes the file, which must not exist yet, with the `count` records at
// `records`: where a file, link or folder of that name exists, in any case
// of its letters, it is left as it is and the save fails. Closes the file
// first if it is open. Open afterwards when it got its name.
os::SaveOutcome saveNewRecords(RecordFile& file, const void* records, int32_t count);

// Closes the file, also when the close fails, and so gives up its lock.
uint16_t closeFile(RecordFile& file);

}  // namespace store
