#include <cstring>

#include "command_line/output.h"
#include "command_line/commands.h"
#include "os/error_numbers.h"
#include "os/os.h"
#include "store/entry_checks.h"
#include "store/record_file.h"
#include "store/record_scan.h"

namespace command_line {

using namespace store;

namespace {

// The files that check looks at when it is given none, those that exist,
// found as the dialogue finds them: whatever the case of their names.
constexpr const char* kProtocolFileNames[] = {"PROT_R.DAT", "PROT_S.DAT", "PROT_U.DAT", "PROT_D.DAT"};
constexpr int kProtocolFileCount = static_cast<int>(sizeof kProtocolFileNames / sizeof kProtocolFileNames[0]);

// The file being checked as found, whatever the case of its last part; its
// fault lines name it so.
char foundPath[os::kMaxPathLength];

// Records read of a file: one past the list's capacity. The count of the
// rest comes from the file's size, so a file of any size costs no more.
constexpr int kRecordsRead = kListCapacity + 1;

// The exit status of a check that found a fault and no failure.
constexpr int kFaultFoundStatus = 1;

// The records that are read of a file.
ProtocolEntry firstRecords[kRecordsRead];

// Whether the warnings of entries are faults.
bool warningsAreFaults = false;

struct FileCheck {
    const char* path;
    bool faultFound;
    bool present;    // the file was found
    uint16_t error;  // a failed system call's number, 0 for none
};

void startFaultLine(FileCheck& check) {
    check.faultFound = true;
    putText(standardOutput(), check.path);
    putText(standardOutput(), ": ");
}

// "PROT_R.DAT: record 3: description: length 31, at most 30"
void checkRecord(FileCheck& check, int64_t recordNumber, const ProtocolEntry& record) {
    LongText found[3];
    const int count = findLongTexts(record, found);
    for (int i = 0; i < count; ++i) {
        startFaultLine(check);
        putLongText(standardOutput(), recordNumber, found[i]);
        putText(standardOutput(), "\n");
    }
}

// "PROT_R.DAT: record 2: letter: l is lower case", as a fault on standard
// output or a warning on standard error. A record with a length byte past
// its room is a fault already, and its texts are no one's meaning: it gets
// no warnings.
void noteWarning(void* context, int16_t entry, const EntryWarning& warning) {
    LongText longTexts[3];
    if (findLongTexts(firstRecords[entry], longTexts) > 0) return;
    auto& check = *static_cast<FileCheck*>(context);
    PlainOutput& output = warningsAreFaults ? standardOutput() : standardError();
    if (warningsAreFaults) {
        startFaultLine(check);
    } else {
        putText(output, "protocol-editor: warning: ");
        putText(output, check.path);
        putText(output, ": ");
    }
    putText(output, "record ");
    putCount(output, static_cast<uint64_t>(entry + 1));
    putText(output, ": ");
    putEntryWarning(output, warning, "record", warning.earlier + 1);
    putText(output, "\n");
}

// The warnings of the first records, those that a list can hold.
void checkEntries(FileCheck& check, int32_t records) {
    const int16_t count = static_cast<int16_t>(records < kListCapacity ? records : kListCapacity);
    findEntryWarnings(firstRecords, count, 0, noteWarning, &check);
    flushOutput(standardError());
}

// A shell word for the path: as it is when it holds nothing the shell
// takes apart, else in single quotes; behind "./" when it begins with a
// dash, which quotes would not keep truncate from reading as an option.
void putShellWord(PlainOutput& output, const char* path) {
    if (path[0] == '-') putText(output, "./");
    bool plain = path[0] != '\0';
    for (const char* c = path; *c != '\0' && plain; ++c) {
        plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
                *c == '.' || *c == '_' || *c == '-' || *c == '/' || *c == '+' || *c == ',' || *c == ':' || *c == '@';
    }
    if (plain) {
        putText(output, path);
        return;
    }
    putText(output, "'");
    for (const char* c = path; *c != '\0'; ++c) {
        if (*c == '\'') putText(output, "'\\''");
        else putBytes(output, reinterpret_cast<const uint8_t*>(c), 1);
    }
    putText(output, "'");
}

// "PROT_R.DAT: size 250 is not a multiple of 106: a partial record starts at
// byte 212 (to keep the 2 whole records: truncate -s 212 PROT_R.DAT)", the
// command the sysop can paste to mend the file.
void notePartialRecord(FileCheck& check, int64_t wholeRecords, int32_t partialBytes) {
    PlainOutput& output = standardOutput();
    const int64_t start = wholeRecords * kRecordSize;
    startFaultLine(check);
    putText(output, "size ");
    putCount(output, static_cast<uint64_t>(start + partialBytes));
    putText(output, " is not a multiple of ");
    putCount(output, kRecordSize);
    putText(output, ": a partial record starts at byte ");
    putCount(output, static_cast<uint64_t>(start));
    // Past 120 records, cutting the partial one off makes no list either.
    if (wholeRecords > kListCapacity) {
        putText(output, "\n");
        return;
    }
    if (wholeRecords == 0) {
        putText(output, " (it holds no whole record: truncate -s 0 ");
        putShellWord(output, check.path);
        putText(output, " makes it an empty list)\n");
        return;
    }
    putText(output, " (to keep the ");
    putCount(output, static_cast<uint64_t>(wholeRecords));
    putText(output, wholeRecords == 1 ? " whole record: truncate -s " : " whole records: truncate -s ");
    putCount(output, static_cast<uint64_t>(start));
    putText(output, " ");
    putShellWord(output, check.path);
    putText(output, ")\n");
}

// "PROT_R.DAT: 121 records, at most 120"
void checkRecordCount(FileCheck& check, int64_t records) {
    if (records <= kListCapacity) return;
    PlainOutput& output = standardOutput();
    startFaultLine(check);
    putCount(output, static_cast<uint64_t>(records));
    putText(output, " records, at most ");
    putCount(output, kListCapacity);
    putText(output, "\n");
}

// What the journals beside a file say: a save in place that a killed editor
// left is named, and where its journal can be trusted, its new list is what
// the next editor will find, and so what is checked.
struct JournalCheck {
    FileCheck* check;
    bool finishable;
    int32_t records;
};

void noteJournal(void* context, const os::FoundJournal& journal) {
    auto& journals = *static_cast<JournalCheck*>(context);
    PlainOutput& output = standardOutput();
    startFaultLine(*journals.check);
    switch (journal.verdict) {
        case os::JournalVerdict::finishable:
            putText(output, "a save is unfinished: its journal ");
            putText(output, journal.name);
            putText(output, " holds the new list, which the next editor of the file puts in place\n");
            journals.finishable = true;
            journals.records = journal.length / kRecordSize;
            memcpy(firstRecords, journal.content, static_cast<size_t>(journals.records) * kRecordSize);
            break;
        case os::JournalVerdict::incomplete:
            putText(output, "a save was cut short before it touched the file: its incomplete journal ");
            putText(output, journal.name);
            putText(output, " is removed by the next editor of the file\n");
            break;
        case os::JournalVerdict::unreadable:
            putText(output, "a save is unfinished: its journal ");
            putText(output, journal.name);
            putText(output, " of user ");
            putCount(output, journal.owner);
            putText(output, " cannot be read, so the file cannot be edited until that user or root opens it\n");
            break;
        case os::JournalVerdict::inUse:
            putText(output, "journal ");
            putText(output, journal.name);
            putText(output, " is held by an editor that is saving the file\n");
            break;
        case os::JournalVerdict::foreign:
            putText(output, "journal ");
            putText(output, journal.name);
            putText(output, " cannot be trusted or does not match the file: it is left alone\n");
            break;
    }
}

// The faults of the first records, then a partial record and the count as
// the size tells them.
void checkRecords(FileCheck& check, RecordScan& scan) {
    JournalCheck journals{&check, false, 0};
    check.error = os::lookAtJournals(scan.fd, foundPath, noteJournal, &journals);
    if (check.error != 0) return;
    if (journals.finishable) {
        for (int32_t i = 0; i < journals.records; ++i) checkRecord(check, i + 1, firstRecords[i]);
        checkEntries(check, journals.records);
        return;
    }
    const int64_t size = scannedFileSize(scan, check.error);
    if (check.error != 0) return;
    const int64_t whole = size / kRecordSize;
    const RecordReading reading = readRecords(scan.fd, firstRecords, kRecordsRead);
    check.error = reading.error;
    if (check.error != 0) return;
    for (int32_t i = 0; i < reading.records; ++i) checkRecord(check, i + 1, firstRecords[i]);
    checkEntries(check, reading.records);
    if (size % kRecordSize != 0) notePartialRecord(check, whole, static_cast<int32_t>(size % kRecordSize));
    checkRecordCount(check, whole);
}

// Checks one file; with `onlyIfPresent`, a file that does not exist is
// passed over. Its failure is named with `path` as given.
FileCheck checkFile(const char* path, bool onlyIfPresent) {
    FileCheck check{foundPath, false, true, os::findPath(path, foundPath, sizeof foundPath)};
    RecordScan scan{os::kNoFile};
    if (check.error == 0) check.error = beginScan(scan, foundPath);
    if (check.error == errors::kFileNotFound && onlyIfPresent) return {path, false, false, 0};
    if (check.error == 0) {
        checkRecords(check, scan);
        const uint16_t closeError = endScan(scan);
        if (check.error == 0) check.error = closeError;
    }
    if (check.error != 0) reportFailure(path, check.error);
    return check;
}

// Given no file, check in a folder without protocol files (the wrong
// folder, a cron job's) says so rather than nothing at all.
[[noreturn]] void reportNoProtocolFile() {
    PlainOutput& errorOutput = standardError();
    putText(errorOutput, "protocol-editor: no protocol file (");
    for (int i = 0; i < kProtocolFileCount; ++i) {
        if (i > 0) putText(errorOutput, ", ");
        putText(errorOutput, kProtocolFileNames[i]);
    }
    putText(errorOutput, ") in ");
    const uint16_t error = os::currentFolder(foundPath, sizeof foundPath);
    putText(errorOutput, error == 0 ? foundPath : "the current folder");
    putText(errorOutput, "\n");
    endCommand(errors::kFileNotFound);
}

}  // namespace

void checkProtocolFiles(char* const* paths, int count, bool strict) {
    warningsAreFaults = strict;
    const bool givenNone = count == 0;
    const int files = givenNone ? kProtocolFileCount : count;
    bool faultFound = false;
    bool anyPresent = false;
    uint16_t firstError = 0;
    for (int i = 0; i < files; ++i) {
        const FileCheck check = checkFile(givenNone ? kProtocolFileNames[i] : paths[i], givenNone);
        faultFound = faultFound || check.faultFound;
        anyPresent = anyPresent || check.present;
        if (firstError == 0) firstError = check.error;
    }
    if (givenNone && !anyPresent) reportNoProtocolFile();
    endCommand(firstError != 0 ? firstError : (faultFound ? kFaultFoundStatus : 0));
}

}  // namespace command_line
