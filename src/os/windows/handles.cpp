/*
 * Maps small file numbers to Windows handles through one fixed table, shared without a lock.
 * Numbers 0 to 2 are filled from the standard handles; opened files take the lowest free slot from
 * 3 up. Lookups treat a number out of range or an empty slot as no file.
 */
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

Slot* slotOf(FileHandle file) {
    if (file.value < 0 || file.value >= kSlots || slots[file.value].held == Held::none) return nullptr;
    return &slots[file.value];
}

HandleResult holdHandle(HANDLE handle, bool readOnly) {
    for (int at = 3; at < kSlots; ++at) {
        if (slots[at].held != Held::none) continue;
        slots[at] = {Held::file, handle, readOnly};
        return {FileHandle{at}, 0};
    }
    // The handle was handed over with the call, so it is closed when no slot can keep it.
    CloseHandle(handle);
    return {kNoFile, errors::kTooManyOpenFiles};
}

void releaseSlot(FileHandle file) {
    if (file.value >= 3 && file.value < kSlots) slots[file.value] = {Held::none, INVALID_HANDLE_VALUE, false};
}

HANDLE handleOf(FileHandle file) {
    const Slot* slot = slotOf(file);
    return slot != nullptr ? slot->handle : INVALID_HANDLE_VALUE;
}

}  // namespace os::windows
