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

// A save in place that a killed editor left unfinished: where its journal
// can be trusted, its new list is the file's content; where it cannot be
// read, nor can the list be that the next editor will find.
struct FromJournal {
    bool taken;
    bool unreadable;
};

void takeFinishableJournal(void* context, const os::FoundJournal& journal) {
    auto& from = *static_cast<FromJournal*>(context);
    if (journal.verdict == os::JournalVerdict::unreadable) from.unreadable = true;
    if (journal.verdict != os::JournalVerdict::finishable) return;
    from.taken = true;
    exported.count = static_cast<int16_t>(journal.length / kRecordSize);
    memcpy(exported.entries, journal.content, static_cast<size_t>(exported.count) * kRecordSize);
}

uint16_t readWholeList(const char* path) {
    RecordScan scan{os::kNoFile};
    uint16_t error = os::findPath(path, foundPath, sizeof foundPath);
    if (error == 0) error = beginScan(scan, foundPath);
    exported.count = 0;
    FromJournal fromJournal{false, false};
    if (error == 0) error = os::lookAtJournals(scan.fd, foundPath, takeFinishableJournal, &fromJournal);
    if (error == 0 && fromJournal.unreadable) error = errors::kAccessDenied;
    if (error == 0 && !fromJournal.taken) {
        const RecordReading reading = readRecords(scan.fd, exported.entries, kListCapacity);
        exported.count = static_cast<int16_t>(reading.records);
        error = listReadingError(reading);
    }
    const uint16_t closeError = endScan(scan);
    return error != 0 ? error : closeError;
}

}  // namespace

void exportProtocolFile(const char* path) {
    const uint16_t error = readWholeList(path);
    if (error != 0) endCommand(reportFailure(path, error));
    PlainOutput& output = standardOutput();
    for (int16_t i = 0; i < exported.count; ++i) {
        keepOutput(output, formatEntryLine(exported.entries[i], outputRoom(output, kEntryLineRoom)));
    }
    endCommand(0);
}

}  // namespace command_line
