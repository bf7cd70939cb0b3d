#include "editor/command_output.h"
#include "editor/file_commands.h"
#include "os/error_numbers.h"
#include "os/os.h"
#include "store/entry_text.h"
#include "store/record_scan.h"

namespace editor {

using namespace store;

namespace {

// The file's entries, read whole before anything is written, so that a file
// the dialogue would refuse (a partial record, 100; more than 120 records,
// 107) writes no line at all.
ProtocolList exported;

uint16_t readWholeList(const char* path) {
    RecordScan scan;
    uint16_t error = beginScan(scan, path);
    exported.count = 0;
    while (error == 0) {
        ProtocolEntry record;
        const ScanStep step = scanNextRecord(scan, record);
        if (step.kind == ScanStep::Kind::end) break;
        if (step.kind == ScanStep::Kind::failed) error = step.error;
        if (step.kind == ScanStep::Kind::partialRecord) error = errors::kShortRead;
        if (step.kind != ScanStep::Kind::record) break;
        if (exported.count == kListCapacity) error = errors::kTooManyRecords;
        if (error == 0) exported.entries[exported.count++] = record;
    }
    const uint16_t closeError = endScan(scan);
    return error != 0 ? error : closeError;
}

}  // namespace

void exportProtocolFile(const char* path) {
    os::startProcess();
    const uint16_t error = readWholeList(path);
    if (error != 0) endCommand(reportFailure(path, error));
    CommandOutput& output = standardOutput();
    for (int16_t i = 0; i < exported.count; ++i) {
        uint8_t line[kMaxEntryLineBytes];
        putBytes(output, line, formatEntryLine(exported.entries[i], line));
    }
    endCommand(0);
}

}  // namespace editor
