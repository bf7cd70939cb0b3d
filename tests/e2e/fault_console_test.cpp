// Standard input and output that fail: each is a numbered stop with a
// non-zero status, never a hang and never a death by signal.
#include <gtest/gtest.h>

#include "support/case_name.h"
#include "support/dialogue_texts.h"
#include "support/editor_run.h"
#include "support/editor_under_test.h"

namespace {

using cases::operator<<;

struct ConsoleCase {
    const char* name;
    InputKind input;
    OutputKind output;
    int status;
    const char* outputSeen;  // nullptr where standard output is lost
};

class ConsoleThatFails : public testing::TestWithParam<ConsoleCase> {};

TEST_P(ConsoleThatFails, EndsTheRunWithItsNumber) {
    const ConsoleCase& c = GetParam();
    if (c.input == InputKind::folder || c.input == InputKind::closed) {
        SKIP_FOR_THE_WINDOWS_BUILD(kStandardInputUnderWine);
    }
    HostFolder host;
    host.write("PROT_R.DAT", defaultRecord());
    host.write("PROT_S.DAT", defaultRecord());
    const RunResult run = runEditor(host, {.input = crlf({"r", "l", "a", "x", "d", "s", "q"}),
                                           .inputKind = c.input,
                                           .outputKind = c.output});
    EXPECT_FALSE(run.timedOut) << run.timeoutNote;
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitStatus, c.status);
    if (c.outputSeen != nullptr) {
        EXPECT_EQ(run.output.rfind(c.outputSeen + reportStart(c.status, kAnswersFile), 0), 0u) << run.output;
        EXPECT_TRUE(endsWithReport(run.output, c.status));
    }
    EXPECT_EQ(host.read("PROT_R.DAT"), defaultRecord());
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleThatFails,
    testing::Values(
        // No room: the banner's write fails.
        ConsoleCase{"OutputToDevFull", InputKind::file, OutputKind::devFull, 101, nullptr},
        // Nobody reads: the write fails with a broken pipe, which kills nothing.
        ConsoleCase{"OutputToAPipeWithoutReader", InputKind::file, OutputKind::closedPipe, 199, nullptr},
        // Standard input that is a folder cannot be read: the file letter's
        // answer stops the run.
        ConsoleCase{"InputFromAFolder", InputKind::folder, OutputKind::file, 5, kBannerAndPrompt.c_str()},
        ConsoleCase{"InputFromAFolderToAPipe", InputKind::folder, OutputKind::pipe, 5, kBannerAndPrompt.c_str()},
        ConsoleCase{"InputClosed", InputKind::closed, OutputKind::file, 6, kBannerAndPrompt.c_str()},
        // A closed standard output fails the banner's write.
        ConsoleCase{"OutputClosed", InputKind::file, OutputKind::closed, 6, nullptr}),
    CaseName());

}  // namespace
