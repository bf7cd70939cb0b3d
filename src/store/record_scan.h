// A protocol file read record by record as it lies on disk, for the
// commands that look at a file without editing it (export, check): opened
// for reading alone and without a lock, the way the host reads it, so that a
// file another editor has open, or one that may not be written, can be read.
#pragma once

#include <cstdint>

#include "store/protocol_entry.h"

namespace store {

struct RecordScan {
    int fd;                   // os::kNoFile while closed
    int64_t recordsRead;      // whole records so far
};

// Opens the regular file at `path`; anything else is refused at once,
// without waiting for it (a FIFO, a device). Returns the error number, 0 on
// success.
uint16_t beginScan(RecordScan& scan, const char* path);

// The open file's size, as the file system gives it.
int64_t scannedFileSize(const RecordScan& scan, uint16_t& error);

// What one reading of records found.
struct ScanStep {
    int32_t records;       // whole records read
    int32_t partialBytes;  // of a partial record behind them, which ends the file (its size is no multiple of 106)
    bool atEnd;            // the file has ended
    uint16_t error;        // of a failed read, 0 for none
};

// Reads the next records, up to `capacity`, into `records` as they are,
// their length bytes unchecked: as many as one read brings.
ScanStep scanRecords(RecordScan& scan, ProtocolEntry* records, int capacity);

// Closes the file; the error number of the close, 0 on success.
uint16_t endScan(RecordScan& scan);

}  // namespace store
