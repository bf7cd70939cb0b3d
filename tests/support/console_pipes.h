// A fixture for tests of the console streams inside the test process: the
// output stream writes into a pipe that the test reads back, and the input
// stream reads from a pipe that holds the bytes the test gives, then ends.
#pragma once

#include <gtest/gtest.h>

#include <string>

class ConsolePipes : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Standard input from now on: these bytes, then the end of input.
    void giveInput(const std::string& bytes);

    // Every byte written to the output pipe since the last call.
    std::string takeOutput();

    // Points the output stream at standard error, where a death test looks
    // for the run-time error report.
    static void reportToStandardError();

private:
    int inputEnd_ = -1;
    int outputPipe_[2] = {-1, -1};
};
