#include "console/answers.h"

#include "console/pending_error.h"
#include "console/runtime.h"
#include "console/streams.h"

namespace {

constinit Text<kAnswerCapacity> answer = []() constexpr {
    Text<kAnswerCapacity> blanks{};
    for (uint8_t& c : blanks.chars) c = ' ';
    return blanks;
}();

}  // namespace

const Text<kAnswerCapacity>& answerBuffer() { return answer; }

// Each answer begins with endIfInterrupted: a Ctrl-C that came since the last
// prompt ends the run there, even when the answer is already in the input
// buffer and no wait for the console would let the signal in.
uint8_t readCharAnswer() {
    endIfInterrupted();
    const uint8_t c = readChar();
    skipLine();
    checkIo();
    return c;
}

void readTextAnswer() {
    endIfInterrupted();
    readText(answer);
    skipLine();
    checkIo();
}

int16_t readNumberAnswer() {
    endIfInterrupted();
    const int32_t value = readNumber();
    skipLine();
    checkIo();
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu));
}
