#include "store/protocol_file.h"

#include "console/pending_error.h"
#include "os/error_numbers.h"
#include "os/files.h"
#include "store/entry_text.h"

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
void copyLoadedText(Text<Capacity>& slot, const Text<Capacity>& loaded) {
    assignText(slot, loaded.chars, loaded.length);
}

void copyLoadedEntry(ProtocolEntry& slot, const ProtocolEntry& loaded) {
    slot.letter = loaded.letter;
    copyLoadedText(slot.description, loaded.description);
    copyLoadedText(slot.programName, loaded.programName);
    copyLoadedText(slot.commandLine, loaded.commandLine);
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
    // writes nothing opens nothing for writing. It leaves nothing pending.
    const bool usable = testForEditing(probe) == 0;
    takeIoResult();
    return usable;
}

void createDefaultProtocolFile(const Text<kFileNameCapacity>& name) {
    RecordFile file;
    bindFile(file, name);
    // A file that exists but did not open (it may not be written, or the
    // open failed for a passing reason) keeps its entries.
    createMissingFile(file);
    const ProtocolEntry entry = defaultProtocolEntry();
    writeRecord(file, &entry);
    commitFile(file);
    closeFile(file);
}

void loadProtocolList(ProtocolList& list, RecordFile& file) {
    ProtocolEntry loadBuffer;
    list.count = 0;
    openForEditing(file);
    checkIo();
    for (;;) {
        const bool atEnd = atEndOfFile(file);
        checkIo();
        if (atEnd) return;
        if (list.count == kListCapacity) noteIoError(errors::kTooManyRecords);
        checkIo();
        ++list.count;
        readRecord(file, &loadBuffer);
        checkIo();
        copyLoadedEntry(entryNumber(list, list.count), loadBuffer);
    }
}

uint16_t readProtocolList(ProtocolList& list, RecordFile& file) {
    ProtocolEntry loadBuffer;
    list.count = 0;
    for (;;) {
        const bool atEnd = atEndOfFile(file);
        if (atEnd || ioErrorPending()) return takeIoResult();
        if (list.count == kListCapacity) return errors::kTooManyRecords;
        readRecord(file, &loadBuffer);
        const uint16_t error = takeIoResult();
        if (error != 0) return error;
        ++list.count;
        copyLoadedEntry(entryNumber(list, list.count), loadBuffer);
    }
}

namespace {

// One line of text at a time, for a list that could not be saved.
uint8_t unsavedLine[kEntryLineRoom];

// A list whose file was replaced behind the editor's back is not written
// anywhere: so that the operator's edits are not lost with it, it goes to
// standard error as the text that import takes. Failures are ignored: the
// run is about to stop with its report.
void keepUnsavedList(const ProtocolList& list) {
    for (int16_t i = 0; i < list.count; ++i) {
        const int length = formatEntryLine(list.entries[i], unsavedLine);
        int written = 0;
        while (written < length) {
            const os::Result put = os::writeFile(2, unsavedLine + written, static_cast<size_t>(length - written));
            if (put.error != 0 || put.value <= 0) return;
            written += put.value;
        }
    }
}

}  // namespace

void saveProtocolList(const ProtocolList& list, RecordFile& file) {
    createFile(file, list.count);
    checkIo();
    for (int16_t i = 0; i < list.count; ++i) {
        writeRecord(file, &list.entries[i]);
        checkIo();
    }
    commitFile(file);
    if (pendingIoError() == errors::kLockViolation) keepUnsavedList(list);
    checkIo();
}

}  // namespace store
