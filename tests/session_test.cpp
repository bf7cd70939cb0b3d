/*
 * Runs the editor once in a host folder with the answers r and q, then checks its exit status, its
 * whole output and the files it leaves.
 */
#include <gtest/gtest.h>

#include "support/editor_run.h"

namespace {

const std::string kBanner = "ORBEK External Protocol Editor - v1.0 by ORBEK Staff\r\n\r\n";
const std::string kFilePrompt = "Open: [R] Uploads,  [S] Downloads,  [U] Batch Up,  [D] Batch Down: ";
const std::string kCommandPrompt = "Edit: [L]ist  [S]ave  [Q]uit  [A]dd  [D]elete: ";

}  // namespace

TEST(Session, ShortRunFromAFile) {
    HostFolder host;
    const RunResult run = runEditor(host, {.input = crlf({"r", "q"})});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, kBanner + kFilePrompt + "\r\n\r\nProtcol File: PROT_R.DAT with 1 entries.\r\n\r\n" +
                              kCommandPrompt + "\r\nDone: Returning to DOS\r\n");
    // Only R was chosen, yet PROT_S.DAT must also exist with the default record.
    EXPECT_EQ(host.read("PROT_R.DAT"), defaultRecord());
    EXPECT_EQ(host.read("PROT_S.DAT"), defaultRecord());
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
}
