#include <cstring>

#include "console/start.h"
#include "editor/session.h"
#include "os/error_numbers.h"
#include "os/os.h"

namespace {

editor::Session session;

constexpr char kUsage[] =
    "Usage: protocol-editor [--help | --version]\n"
    "\n"
    "Edits the host's lists of external file-transfer protocols: asks which of\n"
    "PROT_R.DAT (uploads), PROT_S.DAT (downloads), PROT_U.DAT (batch uploads) or\n"
    "PROT_D.DAT (batch downloads) in the current folder to open, then lists,\n"
    "adds, deletes and saves entries through a dialogue on standard input and\n"
    "output. PROT_R.DAT and PROT_S.DAT are made with one default entry where\n"
    "they do not exist; only the Save command changes the chosen file.\n"
    "\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "See protocol-editor(1).\n";

constexpr char kVersion[] = "protocol-editor " EDITOR_VERSION "\n";

constexpr char kRefusal[] =
    "Usage: protocol-editor [--help | --version]\n"
    "Try 'protocol-editor --help' for more information.\n";

// The exit status of a command line that the editor does not take.
constexpr int kUsageStatus = 1;

enum class Request : uint8_t { dialogue, help, version, unknown };

// What the command line asks for. An argument the editor does not know
// refuses the whole line, so that nothing starts (and no file is made) on a
// mistyped option or a file name.
Request requestOf(int argc, char** argv, const char*& unknown) {
    Request request = Request::dialogue;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--help") == 0) {
            if (request != Request::version) request = Request::help;
        } else if (strcmp(argv[i], "--version") == 0) {
            if (request != Request::help) request = Request::version;
        } else {
            unknown = argv[i];
            return Request::unknown;
        }
    }
    return request;
}

// Writes the text whole; the error number when it cannot be written.
uint16_t writeWhole(int fd, const char* text) {
    const size_t length = strlen(text);
    const os::Result put = os::writeConsole(fd, text, length, os::streamKind(fd));
    if (put.error != 0) return put.error;
    return static_cast<size_t>(put.value) == length ? 0 : errors::kShortWrite;
}

// "protocol-editor: unknown argument 'x'", the usage line and the hint, on
// standard error; the status is 1 whether or not they can be written.
int refuse(const char* unknown) {
    writeWhole(2, "protocol-editor: unknown argument '");
    writeWhole(2, unknown);
    writeWhole(2, "'\n");
    writeWhole(2, kRefusal);
    return kUsageStatus;
}

}  // namespace

int main(int argc, char** argv) {
    const char* unknown = nullptr;
    switch (requestOf(argc, argv, unknown)) {
        case Request::help: return writeWhole(1, kUsage);
        case Request::version: return writeWhole(1, kVersion);
        case Request::unknown: return refuse(unknown);
        case Request::dialogue: break;
    }
    console::startRuntime();
    editor::runSession(session);
}
