// Runs many independent editor runs at once, one worker thread a core.
#pragma once

#include <functional>

// Calls job(0) to job(count - 1), each once, spread over the cores.
void runInParallel(int count, const std::function<void(int)>& job);
