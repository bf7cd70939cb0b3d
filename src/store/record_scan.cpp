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

ScanStep scanNextRecord(RecordScan& scan, ProtocolEntry& record) {
    const os::IoResult got = os::readFile(scan.fd, &record, kRecordSize);
    if (got.error != 0) return {ScanStep::Kind::failed, 0, got.error};
    if (got.count == 0) return {ScanStep::Kind::end, 0, 0};
    if (got.count < kRecordSize) return {ScanStep::Kind::partialRecord, got.count, 0};
    ++scan.recordsRead;
    return {ScanStep::Kind::record, kRecordSize, 0};
}

uint16_t endScan(RecordScan& scan) {
    if (scan.fd == os::kNoFile) return 0;
    const uint16_t error = os::closeFile(scan.fd);
    scan.fd = os::kNoFile;
    return error;
}

}  // namespace store
