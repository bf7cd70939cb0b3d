// Whether a file is locked by another process: an open file description
// lock, a POSIX record lock or a flock, on any part of it.
#pragma once

#include <string>

bool someoneLocks(const std::string& path);
