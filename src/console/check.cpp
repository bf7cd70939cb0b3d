/*
 * Ends the run with an error report for a nonzero error number; 0 returns.
 */
#include "console/check.h"

#include "console/pending_error.h"

namespace console {

void checkIoAt(ErrorLocation where) { checkIoAt(where, pendingIoError()); }

void checkIoAt(ErrorLocation where, uint16_t error) {
    if (error != 0) stopWithRuntimeError(error, where);
}

}  // namespace console
