/*
 * Answers a command-line request with that command's status; otherwise the console runtime is
 * started before the dialogue runs on the session.
 */
#include "command_line/options.h"
#include "console/start.h"
#include "dialogue/session.h"

namespace {

dialogue::Session session;

}  // namespace

int main(int argc, char** argv) {
    const command_line::CommandLine line = command_line::readCommandLine(argc, argv);
    if (line.request != command_line::Request::dialogue) return command_line::runCommandLine(line);
    console::startRuntime();
    dialogue::runSession(session);
}
