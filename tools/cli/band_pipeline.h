// A page as a stream of bands through three stages:
//
//   produce   on the calling thread, band 0, 1, 2, ... (decoding the input is sequential);
//   convert   on `workers` threads, bands in any order, worker w passing its own index;
//   consume   each consumer on a thread of its own, bands in page order.
//
// At most `inFlight` bands exist at once (produced and not yet taken by every consumer), and at
// most `ahead` of them wait for a converter, which bounds the memory of the page to that many
// bands whatever its height, and keeps a fast producer from filling the pipeline with bands
// that are bigger before they are converted than after. `released` runs, under
// the pipeline's lock, when the last consumer is done with a band. The first exception thrown
// by any stage stops every stage and is rethrown on the calling thread once all threads have
// joined.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace veldrina::cli {

template <class Band>
struct BandStages {
    std::function<void(uint32_t index, Band&)> produce;
    std::function<void(unsigned worker, Band&)> convert;
    std::vector<std::function<void(const Band&)>> consumers;
    std::function<void(const Band&)> released;
};

template <class Band>
void RunBandPipeline(uint32_t bandCount, unsigned workers, size_t inFlight, size_t ahead,
                     const BandStages<Band>& stages) {
    struct Done {
        std::shared_ptr<Band> band;
        size_t pending;  // consumers still to take it
    };
    std::mutex mutex;
    // Each waits for its own: converters for work, consumers for converted bands, the producer
    // for room; waking only those saves the rest a trip through the scheduler for every band.
    std::condition_variable workCame, bandConverted, roomMade;
    std::queue<std::shared_ptr<Band>> work;
    std::map<uint32_t, Done> done;
    size_t live = 0;
    bool producedAll = false;
    std::exception_ptr error;
    const size_t consumerCount = stages.consumers.size();

    auto fail = [&] {
        std::lock_guard lock(mutex);
        if (!error)
            error = std::current_exception();
        workCame.notify_all();
        bandConverted.notify_all();
        roomMade.notify_all();
    };
    // Called with the lock held.
    auto release = [&](uint32_t index) {
        auto at = done.find(index);
        if (stages.released)
            stages.released(*at->second.band);
        done.erase(at);
        --live;
        roomMade.notify_one();
    };

    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            try {
                for (;;) {
                    std::shared_ptr<Band> band;
                    {
                        std::unique_lock lock(mutex);
                        workCame.wait(lock, [&] { return error || !work.empty() || producedAll; });
                        if (error || work.empty())
                            return;
                        band = std::move(work.front());
                        work.pop();
                        roomMade.notify_one();
                    }
                    stages.convert(w, *band);
                    std::lock_guard lock(mutex);
                    const uint32_t index = band->index;
                    done[index] = Done{std::move(band), consumerCount};
                    if (consumerCount == 0)
                        release(index);
                    bandConverted.notify_all();
                }
            } catch (...) {
                fail();
            }
        });
    }
    for (size_t c = 0; c < consumerCount; ++c) {
        threads.emplace_back([&, c] {
            try {
                for (uint32_t next = 0; next < bandCount; ++next) {
                    std::shared_ptr<Band> band;
                    {
                        std::unique_lock lock(mutex);
                        bandConverted.wait(lock, [&] { return error || done.count(next) != 0; });
                        if (error)
                            return;
                        band = done[next].band;
                    }
                    stages.consumers[c](*band);
                    std::lock_guard lock(mutex);
                    if (--done[next].pending == 0)
                        release(next);
                }
            } catch (...) {
                fail();
            }
        });
    }

    try {
        for (uint32_t index = 0; index < bandCount; ++index) {
            {
                std::unique_lock lock(mutex);
                roomMade.wait(lock, [&] {
                    return error || (live < inFlight && work.size() < std::max<size_t>(ahead, 1));
                });
                if (error)
                    break;
                ++live;
            }
            auto band = std::make_shared<Band>();
            band->index = index;
            stages.produce(index, *band);
            std::lock_guard lock(mutex);
            work.push(std::move(band));
            workCame.notify_one();
        }
    } catch (...) {
        fail();
    }
    {
        std::lock_guard lock(mutex);
        producedAll = true;
        workCame.notify_all();
    }
    for (std::thread& t : threads)
        t.join();
    if (error)
        std::rethrow_exception(error);
}

}  // namespace veldrina::cli
