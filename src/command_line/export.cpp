#include "command_line/output.h"
#include "command_line/commands.h"
#include <cstring>

#include "os/error_numbers.h"
#include "os/os.h"
#include "store/entry_text.h"
#include "store/record_file.h"
#include "store/record_scan.h"

namespace command_line {

using namespace store;

namespace {

// The file's entries, read whole before anything is written, so that a file
// the dialogue would refuse (a partial record, 100; more than 120 records,
// 107) writes no line at all.
ProtocolList exported;

// FILE as found: its last part in the case its folder spells it.
char foundPath[os::kMaxPathLength];

// What follows the list's 120 records, if anything.
bool moreFollows(RecordScan& scan, uint16_t& error) {
    ProtocolEntry record;
    const ScanStep step = scanRecords(scan, &record, 1);
    error = step.error;
    return step.records > 0 || step.partialBytes > 0;
}

// A save in place that a killed editor left unfinished: where its journal
// can be trusted, its new list is the file's content.
void takeFinishableJournal(void* context, const char*, os::JournalVerdict verdict, const uint8_t* content,
                           int32_t length) {
    if (verdict != os::JournalVerdict::finishable) return;
    *static_cast<bool*>(context) = true;
    exported.count = static_cast<int16_t>(length / kRecordSize);
    memcpy(exported.entries, content, static_cast<size_t>(exported.count) * kRecordSize);
}

uint16_t readWholeList(const char* path) {
    RecordScan scan{os::kNoFile, 0};
    uint16_t error = os::findPath(path, foundPath, sizeof foundPath);
    if (error == 0) error = beginScan(scan, foundPath);
    exported.count = 0;
    bool fromJournal = false;
    if (error == 0) error = os::lookAtJournals(scan.fd, foundPath, takeFinishableJournal, &fromJournal);
    if (error == 0 && !fromJournal) {
        const ScanStep step = scanRecords(scan, exported.entries, kListCapacity);
        exported.count = static_cast<int16_t>(step.records);
        error = step.error;
        if (error == 0 && step.partialBytes > 0) error = errors::kShortRead;
        if (error == 0 && !step.atEnd && moreFollows(scan, error)) error = errors::kTooManyRecords;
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
        keepOutput(output, formatEntryLine(exported.entries[i], outputRoom(output, kEntryLineRoom)));
    }
    endCommand(0);
}

}  // namespace command_line
