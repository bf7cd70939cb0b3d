// A file of fixed-size records, bound to a name. Every operation leaves its
// failure as the pending error and replaces one that was pending; none looks
// at an error that is already pending.
#pragma once

#include <cstdint>

#include "console/text.h"
#include "store/protocol_entry.h"

namespace store {

constexpr int kFileNameCapacity = 15;
constexpr int kRecordSize = static_cast<int>(sizeof(ProtocolEntry));

struct RecordFile {
    char name[kFileNameCapacity + 1];  // NUL-terminated
    bool nameIsPlain;                  // holds no "/" and no NUL
    int fd;                            // os::kNoFile while closed
    bool writeFailed;                  // a write of the new content failed or was cut short
};

// Ties the file to a name and marks it closed; touches no file.
void bindFile(RecordFile& file, const console::Text<kFileNameCapacity>& name);

// Opens the existing file for reading and writing at position 0, closing it
// first if it is open. Returns its own error (0 on success).
uint16_t openExisting(RecordFile& file);

// Starts new content for the file: what is written goes to a new file that
// takes the old one's place only at commitFile, so that a failure part-way
// leaves the old content. Closes the file first if it is open.
void createFile(RecordFile& file);

// The same for a file that must not exist yet: one that exists, whether or
// not it opened, is left as it is and the create fails.
void createMissingFile(RecordFile& file);

// Puts the content written since createFile in place, flushed to disk. New
// content of which a write failed is never put in place: it stays unfinished
// until closeFile drops it, and the write's error stays pending.
void commitFile(RecordFile& file);

void readRecord(RecordFile& file, void* record);
void writeRecord(RecordFile& file, const void* record);
bool atEndOfFile(RecordFile& file);

// Closes the file, also when the close fails. New content not yet committed
// is dropped.
void closeFile(RecordFile& file);

}  // namespace store
