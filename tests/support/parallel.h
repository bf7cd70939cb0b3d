// Runs many independent editor runs at once.
//
// A test that calls runInParallel occupies kParallelWorkers processors: it
// must be named in tests/CMakeLists.txt (parallel_tests), which gives it
// CTest's PROCESSORS property, so that ctest -j N counts it as that many.
#pragma once

#include <functional>

// Worker threads of runInParallel at most; PARALLEL_WORKERS in the build.
inline constexpr int kParallelWorkers = PARALLEL_WORKERS;

// The processors this process may run on (sched_getaffinity: taskset counts).
int usableProcessors();

// Calls job(0) to job(count - 1), each once, spread over
// min(usableProcessors(), kParallelWorkers) threads.
void runInParallel(int count, const std::function<void(int)>& job);
