/*
 * Keeps a fixed table of distinct functions and calls them in order of arrival; running them does
 * not empty the table.
 */
#include "console/removals_at_exit.h"

namespace console {
namespace {

Removal removals[kMaxRemovals];
int removalCount = 0;

}  // namespace

void removeAtExit(Removal removal) {
    for (int i = 0; i < removalCount; ++i) {
        if (removals[i] == removal) return;
    }
    if (removalCount < kMaxRemovals) removals[removalCount++] = removal;
}

void runRemovalsAtExit() {
    for (int i = 0; i < removalCount; ++i) removals[i]();
}

}  // namespace console
