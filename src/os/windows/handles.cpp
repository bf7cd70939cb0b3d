#include "os/error_numbers.h"
#include "os/windows/system.h"

namespace os::windows {
namespace {

Slot slots[kSlots];

}  // namespace

void takeStandardHandles() {
    static constexpr DWORD kStandard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int fd = 0; fd < 3; ++fd) {
        const HANDLE handle = GetStdHandle(kStandard[fd]);
        slots[fd] = {handle == nullptr || handle == INVALID_HANDLE_VALUE ? Held::none : Held::stream, handle, false};
    }
}

Slot* slotOf(int fd) {
    if (fd < 0 || fd >= kSlots || slots[fd].held == Held::none) return nullptr;
    return &slots[fd];
}

int holdHandle(HANDLE handle, bool readOnly, uint16_t& error) {
    for (int fd = 3; fd < kSlots; ++fd) {
        if (slots[fd].held != Held::none) continue;
        slots[fd] = {Held::file, handle, readOnly};
        error = 0;
        return fd;
    }
    CloseHandle(handle);
    error = errors::kTooManyOpenFiles;
    return kNoFile;
}

int holdStaged() {
    for (int fd = 3; fd < kSlots; ++fd) {
        if (slots[fd].held != Held::none) continue;
        slots[fd] = {Held::staged, INVALID_HANDLE_VALUE, false};
        return fd;
    }
    return kNoFile;
}

void releaseSlot(int fd) {
    if (fd >= 3 && fd < kSlots) slots[fd] = {Held::none, INVALID_HANDLE_VALUE, false};
}

HANDLE handleOf(int fd) {
    const Slot* slot = slotOf(fd);
    return slot != nullptr ? slot->handle : INVALID_HANDLE_VALUE;
}

}  // namespace os::windows
