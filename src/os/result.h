// The shapes in which the system layer hands back what a call did, and the
// handle of an open file.
#pragma once

#include <cstdint>

namespace os {

// A call's value (bytes moved, a length) and its error number, 0 when it
// succeeded.
struct Result {
    int32_t value;
    uint16_t error;
};

// An open file, or a console stream: what the system gave for it, held as a
// number that only the system layer reads (a descriptor, a handle).
struct FileHandle {
    intptr_t value;
    friend constexpr bool operator==(FileHandle, FileHandle) = default;
};

// No file: a handle that is closed, or that a call did not give.
constexpr FileHandle kNoFile{-1};

// What the reading of a list brought: the length of its first bytes, up to
// the room's capacity; whether the file goes on past them; and the read's
// error, 0 when none. A read that failed, or did not take place, brought
// nothing: length 0.
struct ListRead {
    int32_t length;
    bool moreFollow;
    uint16_t error;
};

// A call that gives a handle: the handle, kNoFile where there is none, and
// its error number.
struct HandleResult {
    FileHandle value;
    uint16_t error;
};

}  // namespace os
