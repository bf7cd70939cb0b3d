// The readers under the three answers over arbitrary input bytes, each step
// checked against a model of the rules kept here: what each read yields and
// how far into the input it goes.
//
// The first bytes choose the reads (one byte each, up to the first 0xFF or
// 16 reads); the rest is standard input, read through a memory file as the
// editor reads a file given as its input.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "console/answers.h"
#include "console/number_text.h"
#include "console/pending_error.h"
#include "console/streams.h"

using namespace console;

namespace {

constexpr int kMaxReads = 16;
constexpr uint8_t kCr = 13, kLf = 10, kMark = 26;

// Standard input as the rules see it: the bytes and how many are taken.
struct Model {
    const uint8_t* bytes;
    size_t size;
    size_t taken;
    uint8_t answer[kAnswerCapacity];  // the answer buffer's room

    bool atEnd() const { return taken == size; }
    uint8_t next() const { return bytes[taken]; }
    bool endsReading() const { return atEnd() || next() == kMark; }

    uint8_t readChar() { return atEnd() ? kMark : bytes[taken++]; }

    int readText(uint8_t* chars, int capacity) {
        int n = 0;
        while (n < capacity && !endsReading() && next() != kCr) chars[n++] = bytes[taken++];
        return n;
    }

    void skipLine() {
        while (!endsReading()) {
            if (bytes[taken++] == kCr) {
                if (!atEnd() && next() == kLf) ++taken;
                return;
            }
        }
    }

    // The value, or false for a token that is no number.
    bool readNumber(int32_t& value) {
        while (!endsReading() && next() <= ' ') ++taken;
        uint8_t token[32];
        int retained = 0;
        for (; !endsReading() && next() > ' '; ++taken) {
            if (retained < 32) token[retained++] = next();
        }
        value = 0;
        return retained == 0 || textToNumber(token, retained, value);
    }
};

int memoryFile() {
    static const int fd = memfd_create("standard-input", 0);
    return fd;
}

void check(bool holds) {
    if (!holds) abort();
}

// Runs one read on both sides and compares what they yield.
void readBoth(uint8_t choice, Model& model) {
    static const int kCapacities[] = {1, 12, 30, 60, 80};
    switch (choice % 6) {
        case 0: check(readChar() == model.readChar()); break;
        case 1: {
            const int capacity = kCapacities[(choice / 6) % 5];
            uint8_t chars[80], expected[80];
            memset(chars, 0xEE, sizeof chars);
            uint8_t length = 0xEE;
            readText(length, chars, capacity);
            const int n = model.readText(expected, capacity);
            check(length == n && memcmp(chars, expected, static_cast<size_t>(n)) == 0);
            check(n == capacity || chars[n] == 0xEE);  // nothing past the text is touched
            break;
        }
        case 2:
            skipLine();
            model.skipLine();
            break;
        case 3: {
            int32_t expected = 0;
            const bool valid = model.readNumber(expected);
            const int32_t value = readNumber();
            check(value == expected && ioErrorPending() == !valid);
            if (!valid) check(takeIoResult() == 106);
            break;
        }
        case 4: {
            const uint8_t expected = model.readChar();
            model.skipLine();
            check(readCharAnswer() == expected);
            break;
        }
        case 5: {
            const int n = model.readText(model.answer, kAnswerCapacity);
            model.skipLine();
            readTextAnswer();
            check(answerBuffer().length == n);
            check(memcmp(answerBuffer().chars, model.answer, kAnswerCapacity) == 0);
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t reads = 0;
    while (reads < size && reads < kMaxReads && data[reads] != 0xFF) ++reads;
    const size_t inputStart = reads < size && data[reads] == 0xFF ? reads + 1 : reads;
    Model model{data + inputStart, size - inputStart, 0, {}};
    // The answer buffer lives on from input to input, as it does over a run.
    static uint8_t answerRoom[kAnswerCapacity];
    static bool first = true;
    if (first) {
        memset(answerRoom, ' ', sizeof answerRoom);
        first = false;
    }
    memcpy(model.answer, answerRoom, sizeof answerRoom);
    check(memcmp(answerBuffer().chars, answerRoom, kAnswerCapacity) == 0);

    const int fd = memoryFile();
    check(ftruncate(fd, 0) == 0);
    check(pwrite(fd, model.bytes, model.size, 0) == static_cast<ssize_t>(model.size));
    check(lseek(fd, 0, SEEK_SET) == 0);
    openInputStream(os::FileHandle{fd});
    for (size_t i = 0; i < reads; ++i) readBoth(data[i], model);
    check(!ioErrorPending());
    memcpy(answerRoom, model.answer, sizeof answerRoom);
    return 0;
}
