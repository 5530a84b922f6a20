// Work on many independent items, split over the processor's threads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace veldrina::tools {

// Calls work(begin, end) on consecutive ranges that cover 0..count, each on its own thread.
template <typename Work>
void ParallelFor(size_t count, const Work& work) {
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1,
                                              std::max<size_t>(count / 4096, 1));
    if (threads == 1) {
        work(size_t{0}, count);
        return;
    }
    std::vector<std::thread> pool;
    for (size_t t = 0; t < threads; ++t) {
        const size_t begin = count * t / threads, end = count * (t + 1) / threads;
        pool.emplace_back([&work, begin, end] { work(begin, end); });
    }
    for (std::thread& thread : pool)
        thread.join();
}

}  // namespace veldrina::tools
