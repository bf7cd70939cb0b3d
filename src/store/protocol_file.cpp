#include "store/protocol_file.h"

#include "console/pending_error.h"
#include "os/error_numbers.h"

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
    // The answer rests on this open alone, and leaves nothing pending.
    const bool opened = openExisting(probe) == 0;
    if (opened) closeFile(probe);
    takeIoResult();
    return opened;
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

void saveProtocolList(const ProtocolList& list, RecordFile& file) {
    createFile(file, list.count);
    checkIo();
    for (int16_t i = 0; i < list.count; ++i) {
        writeRecord(file, &list.entries[i]);
        checkIo();
    }
    commitFile(file);
    checkIo();
}

}  // namespace store
