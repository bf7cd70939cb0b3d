// The three kinds of answer the editor reads. Each takes one answer line,
// discards the rest of it, and is a checked operation.
#pragma once

#include <cstdint>

#include "console/text.h"

namespace console {

constexpr int kAnswerCapacity = 80;

// The text of the latest readTextAnswer. A read sets only the length and the
// characters it reads; the room starts out filled with blanks.
const Text<kAnswerCapacity>& answerBuffer();

// The first character of the line (CR for an empty line, the end-of-input
// mark at the end of input).
uint8_t readCharAnswer();

// Up to 80 characters of the line, into the answer buffer.
void readTextAnswer();

// The first token of the next line that holds one, as a 16-bit number: the
// low 16 bits of its value, with no range test. 0 at the end of input.
int16_t readNumberAnswer();

}  // namespace console
