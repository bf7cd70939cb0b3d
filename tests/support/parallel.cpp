#include "support/parallel.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

void runInParallel(int count, const std::function<void(int)>& job) {
    const int workers = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
            for (int i; (i = next++) < count;) job(i);
        });
    }
    for (std::thread& thread : threads) thread.join();
}
