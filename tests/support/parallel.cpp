/*
 * Worker threads draw job numbers from one shared atomic counter, so a slow job holds up only its
 * own thread, and the call returns once all threads have ended.
 */
#include "support/parallel.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

int usableProcessors() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
    return std::max(1, CPU_COUNT(&allowed));
}

void runInParallel(int count, const std::function<void(int)>& job) {
    const int workers = std::min(usableProcessors(), kParallelWorkers);
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
            // A number drawn at or past `count` ends the thread.
            for (int i; (i = next++) < count;) job(i);
        });
    }
    for (std::thread& thread : threads) thread.join();
}
