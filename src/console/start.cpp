#include "console/start.h"

#include "console/streams.h"
#include "os/os.h"

namespace console {

void startRuntime() {
    os::startProcess();
    openInputStream(os::standardInput());
    openOutputStream(os::standardOutput());
    // The locale matters only to a terminal; files and pipes are spared the
    // cost of looking it up.
    if (consoleHasTerminal() && os::localeIsUtf8()) translateUtf8AtTerminal();
}

}  // namespace console
