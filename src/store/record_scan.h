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

// Opens the file at `path`. Returns the error number, 0 on success.
uint16_t beginScan(RecordScan& scan, const char* path);

struct ScanStep {
    enum class Kind : uint8_t { record, partialRecord, end, failed };
    Kind kind;
    int32_t bytes;   // of a partial record: the bytes it holds
    uint16_t error;  // of a failed read
};

// Reads the next record into `record` as it is, its length bytes unchecked.
// A partial record (the file's size is no multiple of 106) is the last step
// before the end.
ScanStep scanNextRecord(RecordScan& scan, ProtocolEntry& record);

// Closes the file; the error number of the close, 0 on success.
uint16_t endScan(RecordScan& scan);

}  // namespace store
