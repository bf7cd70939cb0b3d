// Loading arbitrary protocol files. A file of whole records, at most 120 of
// them, is loaded here and every slot checked against its record; any other
// file must stop the load with its number, which a child process shows
// (a stop ends the process).
//
// The first byte chooses the file: when it is a multiple of 8, the rest of
// the input as it is; otherwise the rest cut to whole records, so that most
// runs load in this process, where the fuzzer sees what they reach.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/pending_error.h"
#include "store/protocol_file.h"

using namespace console;
using namespace store;

namespace {

constexpr size_t kRecord = 106;

void check(bool holds) {
    if (!holds) abort();
}

char folder[] = "/tmp/protocol-load-fuzz-XXXXXX";

void removeFolder() {
    unlink((std::string(folder) + "/PROT_R.DAT").c_str());
    rmdir(folder);
}

// The editor opens its files in the current folder; the fuzzer reads its
// corpus by paths relative to the folder it started in.
class InScratchFolder {
public:
    InScratchFolder() {
        static const bool made = mkdtemp(folder) != nullptr && atexit(removeFolder) == 0;
        check(made && origin_ >= 0 && chdir(folder) == 0);
    }
    ~InScratchFolder() {
        check(fchdir(origin_) == 0);
        close(origin_);
    }
    InScratchFolder(const InScratchFolder&) = delete;
    InScratchFolder& operator=(const InScratchFolder&) = delete;

private:
    const int origin_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
};

void writeProtocolFile(const uint8_t* data, size_t size) {
    const int fd = open("PROT_R.DAT", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    check(fd >= 0 && write(fd, data, size) == static_cast<ssize_t>(size) && close(fd) == 0);
}

Text<kFileNameCapacity> fileName() {
    Text<kFileNameCapacity> name{};
    assignText(name, reinterpret_cast<const uint8_t*>("PROT_R.DAT"), 10);
    return name;
}

// A slot's text holds the record's first min(length byte, room) characters
// and nothing past them.
template <int Capacity>
void checkText(const Text<Capacity>& slot, const uint8_t* field) {
    const int kept = field[0] < Capacity ? field[0] : Capacity;
    check(slot.length == kept && memcmp(slot.chars, field + 1, static_cast<size_t>(kept)) == 0);
    for (int i = kept; i < Capacity; ++i) check(slot.chars[i] == 0);
}

ProtocolList list;
RecordFile file;

void loadWholeRecords(const uint8_t* data, size_t size) {
    bindFile(file, fileName());
    loadProtocolList(list, file);
    check(!ioErrorPending());
    check(list.count == static_cast<int16_t>(size / kRecord));
    for (int16_t i = 0; i < list.count; ++i) {
        const uint8_t* record = data + kRecord * static_cast<size_t>(i);
        const ProtocolEntry& slot = list.entries[i];
        check(slot.letter == record[0]);
        checkText(slot.description, record + 1);
        checkText(slot.programName, record + 32);
        checkText(slot.commandLine, record + 45);
    }
    check(closeFile(file) == 0);
}

// 107 for more than 120 records, whatever follows; else 100 for a partial one.
void expectStop(size_t size) {
    const int expected = size > 120 * kRecord ? 107 : 100;
    const pid_t child = fork();
    check(child >= 0);
    if (child == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        bindFile(file, fileName());
        loadProtocolList(list, file);
        _exit(0);
    }
    int status = 0;
    check(waitpid(child, &status, 0) == child);
    check(WIFEXITED(status) && WEXITSTATUS(status) == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool asItIs = data[0] % 8 == 0;
    ++data;
    --size;
    if (!asItIs) size -= size % kRecord;
    const InScratchFolder scratch;
    writeProtocolFile(data, size);
    if (size % kRecord == 0 && size <= 120 * kRecord) {
        loadWholeRecords(data, size);
    } else {
        expectStop(size);
    }
    return 0;
}
