// What must go when the process ends before it is put to use (a new list
// not yet in place, an edit's text file): each part of the program that
// makes such a file adds its removal here once, and the system layer runs
// them all at the process's end, whatever ends it (SIGKILL and a power cut
// aside), without knowing what they remove. A fixed table: nothing is
// allocated, and the run at the end calls nothing but the removals.
#pragma once

namespace console {

using Removal = void (*)();

// Adds `removal`, unless it is there already. At most kMaxRemovals.
constexpr int kMaxRemovals = 4;
void removeAtExit(Removal removal);

// Runs each removal added, in the order they were added.
void runRemovalsAtExit();

}  // namespace console
