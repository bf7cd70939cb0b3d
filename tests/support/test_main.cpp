// The tests' main. SIGPIPE is ignored, so that a write to an editor that has
// stopped reading is an error that the test sees (EPIPE), not the end of the
// test process; every child starts with it at its default again.
//
// The editors that the tests start keep their state (the journal of a save
// in place whose folder takes no names) in the test process's own temporary
// folder, never in the home folder of whoever runs the tests; a case that
// looks at the state folder names one of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include "support/host_folder.h"

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    setenv("XDG_STATE_HOME", (testTemporaryRoot() + "/state").c_str(), 1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
