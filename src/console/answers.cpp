#include "console/answers.h"

#include "console/check.h"
#include "console/run_end.h"
#include "console/streams.h"

namespace console {

// The first word of the error locations of the checks in this file.
constexpr uint16_t kSourceFileNumber = 0x0301;

namespace {

constinit Text<kAnswerCapacity> answer = []() constexpr {
    Text<kAnswerCapacity> blanks{};
    for (uint8_t& c : blanks.chars) c = ' ';
    return blanks;
}();

}  // namespace

const Text<kAnswerCapacity>& answerBuffer() { return answer; }

// Each answer begins with haltIfStopRequested: a Ctrl-C, hang-up or kill that
// came since the last prompt (during a save, say) ends the run there, even
// when the answer is already in the input buffer and no wait for the console
// would let the signal in.
uint8_t readCharAnswer() {
    haltIfStopRequested();
    const uint8_t c = readChar();
    skipLine();
    checkIo();
    return c;
}

void readTextAnswer() {
    haltIfStopRequested();
    readText(answer);
    skipLine();
    checkIo();
}

int16_t readNumberAnswer() {
    haltIfStopRequested();
    const int32_t value = readNumber();
    skipLine();
    checkIo();
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu));
}

}  // namespace console
