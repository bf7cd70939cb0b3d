#include "store/record_scan.h"

#include "os/os.h"
#include "store/record_file.h"

namespace store {

uint16_t beginScan(RecordScan& scan, const char* path) {
    const os::Result opened = os::openReadOnly(path);
    scan.fd = opened.error == 0 ? opened.value : os::kNoFile;
    scan.recordsRead = 0;
    return opened.error;
}

int64_t scannedFileSize(const RecordScan& scan, uint16_t& error) { return os::fileSize(scan.fd, error); }

ScanStep scanRecords(RecordScan& scan, ProtocolEntry* records, int capacity) {
    const size_t size = static_cast<size_t>(capacity) * kRecordSize;
    const os::Result got = os::readFile(scan.fd, records, size);
    if (got.error != 0) return {0, 0, true, got.error};
    const int32_t whole = got.value / kRecordSize;
    scan.recordsRead += whole;
    // A read that brings less than it asks for has met the end.
    return {whole, got.value % kRecordSize, static_cast<size_t>(got.value) < size, 0};
}

uint16_t endScan(RecordScan& scan) {
    if (scan.fd == os::kNoFile) return 0;
    const uint16_t error = os::closeFile(scan.fd);
    scan.fd = os::kNoFile;
    return error;
}

}  // namespace store
