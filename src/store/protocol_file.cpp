#include "store/protocol_file.h"

#include <cstring>

#include "console/check.h"
#include "console/plain_output.h"
#include "os/error_numbers.h"
#include "os/file_replacement.h"
#include "store/entry_text.h"
#include "store/record_scan.h"

namespace store {

using namespace console;

// The first word of the error locations of the checks in this file.
constexpr uint16_t kSourceFileNumber = 0x0101;

namespace {

template <int Capacity, size_t Size>
void assignFixedText(Text<Capacity>& text, const char (&fixedText)[Size]) {
    assignText(text, reinterpret_cast<const uint8_t*>(fixedText), static_cast<int>(Size - 1));
}

// A loaded text keeps at most its field's room, however large its length
// byte, and nothing past its length.
template <int Capacity>
void cutLoadedText(Text<Capacity>& text) {
    if (text.length > Capacity) text.length = Capacity;
    memset(text.chars + text.length, 0, static_cast<size_t>(Capacity - text.length));
}

void cutLoadedEntry(ProtocolEntry& entry) {
    cutLoadedText(entry.description);
    cutLoadedText(entry.programName);
    cutLoadedText(entry.commandLine);
}

// The last failure of a run of unchecked steps, each of which replaces the
// one before: 0 when none failed.
void keepLastFailure(uint16_t& last, uint16_t error) {
    if (error != 0) last = error;
}

}  // namespace

ProtocolEntry defaultProtocolEntry() {
    ProtocolEntry entry{};
    entry.letter = 'Z';
    assignFixedText(entry.description, "DSZ External Zmodem");
    assignFixedText(entry.programName, "DSZ.COM");
    assignFixedText(entry.commandLine, " port %1 speed %2 sz %3");
    return entry;
}

bool protocolFileExists(const Text<kFileNameCapacity>& name) {
    RecordFile probe;
    bindFile(probe, name);
    // The answer is the open's, asked without an open: a session that
    // writes nothing opens nothing for writing.
    return testForEditing(probe) == 0;
}

uint16_t createDefaultProtocolFile(const Text<kFileNameCapacity>& name) {
    RecordFile file;
    bindFile(file, name);
    // A file that exists but did not open (it may not be written, or the
    // open failed for a passing reason) keeps its entries.
    const ProtocolEntry entry = defaultProtocolEntry();
    const os::SaveOutcome saved = saveNewRecords(file, &entry, 1);
    // A file not made, or not named, has none to close (103); a failed write is the last failure.
    uint16_t error = saved.error;
    if (saved.step != os::SaveStep::write || saved.error == 0) keepLastFailure(error, closeFile(file));
    return error;
}

uint16_t takeReadList(ProtocolList& list, const RecordReading& reading) {
    const uint16_t error = listReadingError(reading);
    list.count = error == 0 ? static_cast<int16_t>(reading.records) : 0;
    cutLoadedList(list);
    return error;
}

void loadProtocolList(ProtocolList& list, RecordFile& file) {
    RecordReading reading;
    list.count = 0;
    checkIo(withCaseVariantsNamed(file, openAndReadRecords(file, list, reading)));
    checkIo(takeReadList(list, reading));
}

namespace {

// A list whose file was replaced behind the editor's back is not written
// anywhere: so that the operator's edits are not lost with it, it goes to
// standard error as the text that import takes, whatever signal has come
// meanwhile. Failures are ignored: the run is about to stop with its report.
void keepUnsavedList(const ProtocolList& list, const RecordFile& file) {
    PlainOutput& errorOutput = standardError();
    // A link that leads nowhere is named with the place it leads to, on a
    // line of its own before the list.
    if (const char* refusal = os::danglingLinkRefusal(); refusal[0] != '\0') {
        putText(errorOutput, "protocol-editor: ");
        putText(errorOutput, file.name);
        putText(errorOutput, ": ");
        putText(errorOutput, refusal);
        putText(errorOutput, "\n");
    }
    for (int16_t i = 0; i < list.count; ++i) {
        keepOutput(errorOutput, formatEntryLine(list.entries[i], outputRoom(errorOutput, kEntryLineRoom)));
    }
    flushOutput(errorOutput, os::Wait::toTheEnd);
}

}  // namespace

void saveProtocolList(const ProtocolList& list, RecordFile& file) {
    // No save begins once a stop request has come; one that comes during the
    // save waits for its end.
    haltIfStopRequested();
    const os::SaveOutcome saved = saveRecords(file, list.entries, list.count);
    if (saved.error == errors::kLockViolation) keepUnsavedList(list, file);
    checkIo(saved.step == os::SaveStep::begin ? saved.error : 0);
    for (int16_t i = 0; i < list.count; ++i) checkIo(saved.step == os::SaveStep::write ? saved.error : 0);
    // One call saves the whole list; the failure of each of its steps is
    // checked where that step's check has always stood.
    checkIo(saved.step == os::SaveStep::commit ? saved.error : 0);
}

// (Defined last: the checks above keep their places, which their reports name.)
void cutLoadedList(ProtocolList& list) {
    for (int16_t i = 0; i < list.count; ++i) cutLoadedEntry(list.entries[i]);
}

}  // namespace store
