/*
 * Opens a protocol file, reads its records and sorts the bytes that came into whole records, a
 * partial tail and whatever lies past the room. A scan starts with beginScan, goes on to the size
 * or to readRecords, and ends with endScan, which may be called again on a closed scan.
 * listReadingError then turns the counts into one error number.
 */
#include "store/record_scan.h"

#include "os/error_numbers.h"
#include "os/os.h"
#include "store/record_file.h"

namespace store {

uint16_t beginScan(RecordScan& scan, const char* path) {
    const os::HandleResult opened = os::openReadOnly(path);
    scan.fd = opened.error == 0 ? opened.value : os::kNoFile;
    return opened.error;
}

int64_t scannedFileSize(const RecordScan& scan, uint16_t& error) { return os::fileSize(scan.fd, error); }

RecordReading readRecords(os::FileHandle file, ProtocolEntry* records, int room) {
    const int32_t size = room * kRecordSize;
    const os::Result read = os::readFile(file, records, static_cast<size_t>(size));
    if (read.error != 0) return recordsOf({0, false, read.error});
    // A regular file's read brings less than it asks for only at its end:
    // what it brings is the file's rest.
    os::ListRead list{read.value, false, 0};
    // Only a full room leaves open whether the file goes on, so one further byte is tried.
    if (read.value == size) {
        uint8_t next;
        const os::Result more = os::readFile(file, &next, 1);
        list.error = more.error;
        list.moreFollow = more.error == 0 && more.value > 0;
    }
    return recordsOf(list);
}

RecordReading recordsOf(const os::ListRead& read) {
    // 250 bytes, at 106 a record, make 2 records and 38 partial bytes.
    return {read.length / kRecordSize, read.length % kRecordSize, read.moreFollow, read.error};
}

uint16_t listReadingError(const RecordReading& reading) {
    if (reading.error != 0) return reading.error;
    if (reading.records > kListCapacity || reading.moreFollow) return errors::kTooManyRecords;
    return reading.partialBytes > 0 ? errors::kShortRead : 0;
}

uint16_t endScan(RecordScan& scan) {
    if (scan.fd == os::kNoFile) return 0;
    const uint16_t error = os::closeFile(scan.fd);
    scan.fd = os::kNoFile;
    return error;
}

}  // namespace store
