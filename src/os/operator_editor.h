// The operator's own text editor, run on a file and waited for, as
// crontab -e and visudo run it.
#pragma once

#include <cstdint>

#include "os/result.h"

namespace os {

// The editor the operator chose: $VISUAL, else $EDITOR (the first that is
// set and not empty), else "editor" where a program of that name is on PATH
// (Debian's choice of the system's editor), else "vi".
const char* chosenEditor();

// How the editor ended.
struct EditorEnd {
    enum class Kind : uint8_t {
        exited,      // `value` is its exit status
        killed,      // `value` is the signal that ended it
        terminated,  // a hang-up or a kill came to this process: it was passed on, and the editor has ended
    };
    Kind kind;
    int value;
};

// Keeps the current folder as the one the editor is to run in: edit enters
// FILE's folder afterwards, and the editor's command line and environment
// (a relative $TMPDIR, a sed script named by a relative path) are the
// caller's, in the caller's folder. Returns the error number.
uint16_t keepCallersFolder();

// Runs `command` through the shell, in the environment the program was
// started with, with `path` added as
// its last argument, as one argument whatever it holds, and waits until it
// ends, in the folder keepCallersFolder kept (else the current one). The
// command is a shell command line ("vim", "sed -i s/x/y/"); it
// reaches the shell as a variable, never spliced into the script. The
// editor gets the signals at their defaults and no signal blocked; while it
// runs, Ctrl-C and Ctrl-\ are its own (this process ignores them), and a
// hang-up or a kill of this process is passed on to it. Returns the error
// number when it cannot be started.
uint16_t runEditor(const char* command, const char* path, EditorEnd& end);

// What runEditor starts to run `command`, for the message when it cannot
// be started: the shell, or on a system that starts the editor's program
// itself, the command.
const char* editorStarter(const char* command);

}  // namespace os
