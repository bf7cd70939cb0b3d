// The editing commands of the command loop. Each runs to its end, changes
// only the list in memory, and returns to the loop.
#pragma once

#include "store/protocol_entry.h"

namespace dialogue {

// L: the numbered table of the entries.
void listProtocolEntries(const store::ProtocolList& list);

// A: a new entry at the end of the list, asked for field by field.
void addProtocolEntry(store::ProtocolList& list);

// D: removes an entry by its number, after confirmation.
void deleteProtocolEntry(store::ProtocolList& list);

}  // namespace dialogue
