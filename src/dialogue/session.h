// The editor session: the whole run, from the default files to Quit.
#pragma once

#include <cstdint>

#include "console/text.h"
#include "store/protocol_entry.h"
#include "store/record_file.h"

namespace dialogue {

struct Session {
    store::ProtocolList list;                           // the chosen file's entries, edited in memory
    store::RecordFile protocolFile;                     // open from the load to the quit
    console::Text<store::kFileNameCapacity> protocolFileName;    // "PROT_" + letter + ".DAT"
    uint8_t choice;                              // the latest file or command answer, upper case
};

// Runs the session to its end; does not return.
[[noreturn]] void runSession(Session& session);

}  // namespace dialogue
