// The tests' main. SIGPIPE is ignored, so that a write to an editor that has
// stopped reading is an error that the test sees (EPIPE), not the end of the
// test process; every child starts with it at its default again.
#include <gtest/gtest.h>
#include <signal.h>

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
