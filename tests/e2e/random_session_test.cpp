// Whole sessions of random input over random protocol files. The seed is
// fixed, so every run can be made again: run k of shard s uses the generator
// seeded with kSeed + s * kRunsPerShard + k.
//
// Each run must end in time, with status 0 or a documented error number (and
// its report), raise no sanitizer report, and leave every protocol file as
// it was or as a save leaves it: whole records, at most 120 of them. A file
// that the load must refuse (more than 120 records, a partial record) gives
// its number.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>

#include "support/editor_run.h"
#include "support/fault_support.h"
#include "support/parallel.h"

namespace {

constexpr unsigned kSeed = 20261222;
constexpr int kShards = 12;
constexpr int kRunsPerShard = 250;
constexpr size_t kRecord = 106;
const char kLetters[] = {'R', 'S', 'U', 'D', 'X'};

class Dice {
public:
    explicit Dice(unsigned seed) : engine_(seed) {}
    int upTo(int most) { return std::uniform_int_distribution<int>(0, most)(engine_); }
    bool chance(int percent) { return upTo(99) < percent; }
    char byte() { return static_cast<char>(upTo(255)); }
    template <typename T, size_t N>
    const T& pick(const T (&choices)[N]) {
        return choices[upTo(static_cast<int>(N) - 1)];
    }

private:
    std::mt19937 engine_;
};

// A record of random bytes whose length bytes run up to 255, most within room.
std::string randomRecord(Dice& dice) {
    std::string bytes(kRecord, '\0');
    for (char& b : bytes) b = dice.byte();
    for (const auto& [offset, room] : {std::pair{size_t{1}, 30}, std::pair{size_t{32}, 12}, std::pair{size_t{45}, 60}}) {
        bytes[offset] = static_cast<char>(dice.chance(80) ? dice.upTo(room) : dice.upTo(255));
    }
    return bytes;
}

std::string randomProtocolFile(Dice& dice) {
    const int records = dice.chance(15) ? 115 + dice.upTo(10) : dice.upTo(8);
    std::string file;
    for (int i = 0; i < records; ++i) file += randomRecord(dice);
    if (dice.chance(15)) {
        // One draw a statement: the order of draws is the same in every build.
        const auto length = static_cast<size_t>(1 + dice.upTo(104));
        file += std::string(length, dice.byte());
    }
    return file;
}

std::string randomLine(Dice& dice) {
    static const char* const kCommands[] = {"l", "L", "s", "S", "a", "A", "d", "D", "q", "Q", "x", " ", "y", "n", "N"};
    static const char* const kNumbers[] = {"1", "2", "0", "-1", "+3", "120", "121", "65537", "40000", "$1F", "-$10",
                                           "2147483648", "12abc", "$", "-", "007", "  42 7"};
    switch (dice.upTo(9)) {
        case 0:
        case 1:
        case 2: return dice.pick(kCommands);
        case 3:
        case 4: return dice.pick(kNumbers);
        case 5: {
            const auto length = static_cast<size_t>(dice.upTo(300));
            return std::string(length, static_cast<char>('A' + dice.upTo(25)));
        }
        case 6: return "";
        case 7: return std::to_string(dice.upTo(130));
        default: {
            std::string noise(static_cast<size_t>(dice.upTo(20)), '\0');
            for (char& c : noise) c = dice.byte();
            return noise;
        }
    }
}

std::string randomInput(Dice& dice) {
    std::string input;
    if (dice.chance(90)) input += dice.chance(92) ? "rsudRSUD"[dice.upTo(7)] : dice.byte();
    const int lines = dice.upTo(40);
    for (int i = 0; i < lines; ++i) {
        if (i > 0 || !input.empty()) input += dice.pick({"\r\n", "\r\n", "\r\n", "\r\n", "\r\n", "\r", "\n", ""});
        input += randomLine(dice);
    }
    if (dice.chance(70)) input += "\r\n";
    return input;
}

std::string nameOf(char letter) { return std::string("PROT_") + letter + ".DAT"; }

struct RandomVerdict {
    std::string fault;  // what went wrong; "" when nothing did
    int status;
    bool saved;  // a protocol file that existed holds new content
};

RandomVerdict judgeRandomRun(unsigned seed) {
    Dice dice(seed);
    HostFolder host;
    std::string before[std::size(kLetters)];
    bool existed[std::size(kLetters)] = {};
    for (size_t i = 0; i < std::size(kLetters); ++i) {
        if (dice.chance(10)) continue;  // missing: the start makes R and S
        before[i] = randomProtocolFile(dice);
        existed[i] = true;
        host.write(nameOf(kLetters[i]), before[i]);
    }
    const std::string input = randomInput(dice);
    const RunResult run = runEditor(host, {.input = input,
                                           .inputKind = dice.chance(20) ? InputKind::pipe : InputKind::file,
                                           .outputKind = dice.chance(20) ? OutputKind::pipe : OutputKind::file});

    std::ostringstream wrong;
    if (run.timedOut) wrong << " timed out: " << run.timeoutNote << ";";
    if (run.signal != 0) wrong << " died by signal " << run.signal << ";";
    if (run.exitStatus != 0 && !isDocumentedErrorNumber(run.exitStatus)) wrong << " status " << run.exitStatus << ";";
    if (run.exitStatus != 0 && !endsWithReport(run.output, run.exitStatus)) wrong << " no report;";
    if (!run.errorOutput.empty()) wrong << " standard error: " << run.errorOutput.substr(0, 2000);

    // The chosen file: refused at the load when it holds too much or a part.
    const char chosen = input.empty() ? '\x1a' : static_cast<char>(std::toupper(static_cast<unsigned char>(input[0])));
    for (size_t i = 0; i < std::size(kLetters); ++i) {
        if (kLetters[i] != chosen || !existed[i]) continue;
        const size_t size = before[i].size();
        const int refusal = size > 120 * kRecord ? 107 : size % kRecord != 0 ? 100 : 0;
        if (refusal != 0 && run.exitStatus != refusal) wrong << " loaded a file of " << size << " bytes;";
    }
    std::vector<std::string> names;
    bool saved = false;
    for (size_t i = 0; i < std::size(kLetters); ++i) {
        const std::string name = nameOf(kLetters[i]);
        if (!host.exists(name)) continue;
        names.push_back(name);
        const std::string after = host.read(name);
        if (existed[i] && after == before[i]) continue;
        if (existed[i]) saved = true;
        if (after.size() % kRecord != 0 || after.size() > 120 * kRecord) {
            wrong << " " << name << " left with " << after.size() << " bytes;";
        }
    }
    std::sort(names.begin(), names.end());
    std::string expectedListing;
    for (const std::string& name : names) expectedListing += (expectedListing.empty() ? "" : " ") + name;
    if (host.listing() != expectedListing) wrong << " folder holds " << host.listing() << ";";
    if (wrong.str().empty()) return {"", run.exitStatus, saved};
    return {"seed " + std::to_string(seed) + ", status " + std::to_string(run.exitStatus) + ":" + wrong.str(),
            run.exitStatus, saved};
}

class RandomSessions : public testing::TestWithParam<int> {};

TEST_P(RandomSessions, EndCleanlyAndLeaveWholeRecords) {
    std::mutex guard;
    std::vector<std::string> faults;
    std::map<int, int> statuses;
    int saves = 0;
    runInParallel(kRunsPerShard, [&](int k) {
        const RandomVerdict verdict = judgeRandomRun(kSeed + static_cast<unsigned>(GetParam() * kRunsPerShard + k));
        const std::lock_guard<std::mutex> lock(guard);
        ++statuses[verdict.status];
        if (verdict.saved) ++saves;
        if (!verdict.fault.empty()) faults.push_back(verdict.fault);
    });
    std::ostringstream outcomes;
    for (const auto& [status, runs] : statuses) outcomes << " status " << status << ": " << runs << ";";
    std::cout << kRunsPerShard << " runs, " << saves << " with a save;" << outcomes.str() << "\n";
    // The input reaches the commands and the files the load refuses.
    EXPECT_GT(statuses[0], kRunsPerShard / 10) << outcomes.str();
    EXPECT_GT(saves, kRunsPerShard / 20) << outcomes.str();
    EXPECT_GT(statuses[100] + statuses[107], 0) << outcomes.str();
    std::sort(faults.begin(), faults.end());
    EXPECT_TRUE(faults.empty()) << faults.size() << " of " << kRunsPerShard << " runs went wrong, e.g.:\n"
                                << (faults.empty() ? "" : faults.front());
}

INSTANTIATE_TEST_SUITE_P(Shards, RandomSessions, testing::Range(0, kShards));

}  // namespace
