#include "store/record_scan.h"

#include "os/command_files.h"
#include "os/os.h"
#include "store/record_file.h"

namespace store {

uint16_t beginScan(RecordScan& scan, const char* path) {
    uint16_t error = 0;
    scan.fd = os::openReadOnly(path, error);
    scan.recordsRead = 0;
    return error;
}

ScanStep scanRecords(RecordScan& scan, ProtocolEntry* records, int capacity) {
    const size_t size = static_cast<size_t>(capacity) * kRecordSize;
    const os::IoResult got = os::readFile(scan.fd, records, size);
    if (got.error != 0) return {0, 0, true, got.error};
    const int32_t whole = got.count / kRecordSize;
    scan.recordsRead += whole;
    // A read that brings less than it asks for has met the end.
    return {whole, got.count % kRecordSize, static_cast<size_t>(got.count) < size, 0};
}

uint16_t endScan(RecordScan& scan) {
    if (scan.fd == os::kNoFile) return 0;
    const uint16_t error = os::closeFile(scan.fd);
    scan.fd = os::kNoFile;
    return error;
}

}  // namespace store
