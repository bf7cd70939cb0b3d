// The editor's only contact with the system: these headers are the interface,
// the same on every system, with no type of the system in them; each system's
// folder beside them (posix/, windows/) holds its calls, one file for each job,
// and CMake builds the one of the system it builds for.
//
// Failures come back as the editor's error numbers (see error_numbers.h),
// already translated from the system's own, so nothing above this layer
// looks at errno or its like.
#pragma once

#include "os/console_io.h"
#include "os/file_replacement.h"
#include "os/files.h"
#include "os/process.h"
#include "os/result.h"
