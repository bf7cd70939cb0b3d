// A Ctrl-C at the terminal throws away the line typed before it. When that
// happens between the editor's wait, which saw the line, and its read, the
// read finds nothing; the signal is held back meanwhile. The editor must
// still end by the Ctrl-C (255) instead of sitting in the read for good.
#include <gtest/gtest.h>

#include "support/editor_under_test.h"
#include "support/fault_support.h"
#include "support/terminal_dialogue.h"
#include "support/terminal_run.h"

using namespace dialogue;

TEST(TerminalFlush, CtrlCThatThrowsAwayTheLineBeforeTheReadEndsTheRun) {
    SKIP_UNLESS_THIS_BUILDS_EDITOR("the failure injector");
    HostFolder host;
    // The first read is the answer to the file prompt: held up until the
    // Ctrl-C has been taken by the terminal.
    const InjectorPause pause("read");
    TerminalRun terminal(host, {.environment = pause.environment()});
    ASSERT_TRUE(terminal.waitForPrompt(kFilePrompt)) << terminal.transcript();
    terminal.typeLine("r");
    ASSERT_TRUE(pause.waitUntilPaused()) << terminal.transcript();
    terminal.type("\x03");
    // The terminal echoes ^C once it has thrown the line away and sent the
    // signal.
    ASSERT_TRUE(terminal.waitForPrompt("^C")) << terminal.transcript();
    pause.release();
    EXPECT_EQ(terminal.waitForExit(), 255) << terminal.transcript();
    // The answer r was thrown away: no list was opened.
    EXPECT_EQ(terminal.transcript().find(kCommandPrompt), std::string::npos) << terminal.transcript();
}
