// The editor's only contact with Linux: every system call it makes is in
// src/os/, one file for each job.
//
// Failures come back as the editor's error numbers (see error_numbers.h),
// already translated from errno, so nothing above this layer looks at errno.
#pragma once

#include "os/console_io.h"
#include "os/file_replacement.h"
#include "os/files.h"
#include "os/process.h"
#include "os/result.h"
