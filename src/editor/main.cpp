/*
 * Runs a command-line request and returns its status, or starts the console runtime first and then
 * runs the dialogue on the session.
 */
#include "console/start.h"
#include "editor/command_line.h"
#include "editor/session.h"

namespace {

editor::Session session;

}  // namespace

int main(int argc, char** argv, char** environment) {
    const editor::CommandLine line = editor::readCommandLine(argc, argv);
    if (line.request != editor::Request::dialogue) return editor::runCommandLine(line, environment);
    console::startRuntime();
    editor::runSession(session);
}
