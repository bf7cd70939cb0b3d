#include "console/answers.h"

#include "console/pending_error.h"
#include "console/streams.h"

namespace {

constinit Text<kAnswerCapacity> answer = []() constexpr {
    Text<kAnswerCapacity> blanks{};
    for (uint8_t& c : blanks.chars) c = ' ';
    return blanks;
}();

}  // namespace

const Text<kAnswerCapacity>& answerBuffer() { return answer; }

uint8_t readCharAnswer() {
    const uint8_t c = readChar();
    skipLine();
    checkIo();
    return c;
}

void readTextAnswer() {
    readText(answer);
    skipLine();
    checkIo();
}

int16_t readNumberAnswer() {
    const int32_t value = readNumber();
    skipLine();
    checkIo();
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu));
}
