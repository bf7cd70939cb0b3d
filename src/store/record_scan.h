// A protocol file's records as they lie on disk. The commands that look at
// a file without editing it (export, check) open it
// for reading alone and without a lock, the way the host reads it, so that a
// file another editor has open, or one that may not be written, can be read.
#pragma once

#include <cstdint>

#include "os/result.h"
#include "store/protocol_entry.h"

namespace store {

struct RecordScan {
    os::FileHandle fd;  // os::kNoFile while closed
};

// Opens the regular file at `path`; anything else is refused at once,
// without waiting for it (a FIFO, a device). Returns the error number, 0 on
// success.
uint16_t beginScan(RecordScan& scan, const char* path);

// The open file's size, as the file system gives it.
int64_t scannedFileSize(const RecordScan& scan, uint16_t& error);

// What a reading of a protocol file's records found.
struct RecordReading {
    int32_t records;       // whole records read, at most the room given
    int32_t partialBytes;  // of a partial record behind them, which ends the file (its size is no multiple of 106)
    bool moreFollow;       // the file goes on past the room
    uint16_t error;        // of a failed read, 0 for none
};

// Reads the records of the open `file` from its position to its end, up
// to `room` of them, into `records` as they are, their length bytes
// unchecked, and finds out whether anything follows them: how export and
// check read the file they scan.
RecordReading readRecords(os::FileHandle file, ProtocolEntry* records, int room);

// The records that the system layer's reading of a list brought, counted
// as readRecords counts them: how a list opened for editing is read (the
// dialogue's load, import and edit; record_file.h).
RecordReading recordsOf(const os::ListRead& read);

// What a list may hold: at most 120 records (107 past them), and whole
// records alone (100 for a partial one at the end). The reading's own
// failure comes first; 0 when the records make a list.
uint16_t listReadingError(const RecordReading& reading);

// Closes the file; the error number of the close, 0 on success.
uint16_t endScan(RecordScan& scan);

}  // namespace store
