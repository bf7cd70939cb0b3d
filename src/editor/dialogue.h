// Small write statements that the session and the commands share. The
// checkIo of each reports the place of the caller.
#pragma once

#include <cstddef>

#include "console/pending_error.h"
#include "console/streams.h"

inline void writeEmptyLine(const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    writeLineEnd();
    checkIo(file, line);
}

template <size_t Size>
void writeLine(const char (&text)[Size], const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    writeText(text);
    writeLineEnd();
    checkIo(file, line);
}
