// Forced into the files that both systems share (error_reasons.cpp,
// leftover_states.cpp) while they still include headers of the Linux layer:
// the few POSIX names those headers declare with. Nothing here is used.
#pragma once

#include <sys/types.h>

#include <climits>

using sigset_t = _sigset_t;
using uid_t = unsigned int;
#ifndef NAME_MAX
#define NAME_MAX 255
#endif
