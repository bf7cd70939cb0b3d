#include <cstring>

#include "console/runtime.h"
#include "editor/session.h"
#include "os/error_numbers.h"
#include "os/os.h"

namespace {

Session session;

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

// What the command line asks for: the editor itself, or one of the two texts.
const char* requestedText(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--help") == 0) return kUsage;
        if (strcmp(argv[i], "--version") == 0) return kVersion;
    }
    return nullptr;  // any other argument is ignored
}

// Writes the text and ends: 0, or the error number when it cannot be written.
int printText(const char* text) {
    const size_t length = strlen(text);
    const os::IoResult put = os::writeConsole(1, text, length, os::streamKind(1));
    if (put.error != 0) return put.error;
    return static_cast<size_t>(put.count) == length ? 0 : errors::kShortWrite;
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* text = requestedText(argc, argv)) return printText(text);
    startRuntime();
    runSession(session);
}
