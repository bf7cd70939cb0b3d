// Small write statements that the session, List, Add and Delete share. The
// checkIo of each reports the place of the caller.
#pragma once

#include <cstddef>

#include "console/check.h"
#include "console/streams.h"

namespace dialogue {

inline void writeEmptyLineAt(console::ErrorLocation where) {
    console::writeLineEnd();
    console::checkIoAt(where);
}

template <size_t Size>
void writeLineAt(const char (&text)[Size], console::ErrorLocation where) {
    console::writeText(text);
    console::writeLineEnd();
    console::checkIoAt(where);
}

}  // namespace dialogue

#define writeEmptyLine() ::dialogue::writeEmptyLineAt(ERROR_LOCATION_HERE)
#define writeLine(text) ::dialogue::writeLineAt(text, ERROR_LOCATION_HERE)
