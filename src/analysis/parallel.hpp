#pragma once
// Runs fn(i, worker) for i = 0 .. n-1 on `jobs` threads. Each index is
// taken once, by whichever thread is free, so results must be stored by
// index: then they come out the same for any number of threads.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "io/failure.hpp"
#include "io/signals.hpp"

namespace ascent {

// Threads to use when the user gives none: every core.
inline int default_jobs() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

// The order the indices are handed out in. Work whose cost grows with the
// index goes last_first, so that no thread is left with the longest item
// while the others idle.
enum class Order { first_first, last_first };

// What the calling thread is told while the workers run: `prefix` indices
// from 0 have all finished, `finished` in all.
struct ParallelProgress {
    std::size_t prefix = 0, finished = 0, total = 0;
};

// How the work ended. A signal stops it: no index is started after it, and
// the ones it cut short are not finished.
struct ParallelStop {
    int status = 0;              // 128 + the signal, 0 when every index finished
    std::vector<bool> finished;  // by index; filled only when stopped
};

// The calling thread runs no index: it calls `tick(progress)` every
// `interval` and once at the end, so that it can write out the finished
// prefix while the rest is flown. `make_worker()` builds each thread's own
// state. An exception of fn, make_worker or tick stops the work and passes
// on once every thread has ended: of fn's, the one of the earliest index in
// the order, which is the same for any number of threads.
template <class MakeWorker, class Fn, class Tick>
ParallelStop parallel_for(std::size_t n, int jobs, Order order, MakeWorker make_worker, Fn fn, Tick tick,
                          std::chrono::milliseconds interval = std::chrono::milliseconds(50)) {
    std::atomic<std::size_t> next{0};      // the next position in the order
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> finished{0};
    std::unique_ptr<std::atomic<bool>[]> done(new std::atomic<bool>[n]());
    std::mutex lock;
    std::condition_variable ended;
    std::size_t running = 0;
    std::exception_ptr error;
    std::size_t error_position = n;
    int status = 0;
    auto index_of = [&](std::size_t k) { return order == Order::first_first ? k : n - 1 - k; };
    // The threads work under the caller's stop.
    const std::atomic<int>* const caller_stop = StopScope::current();
    auto work = [&] {
        const StopScope scope(caller_stop);
        std::size_t k = n;
        try {
            auto worker = make_worker();
            while (!stop.load(std::memory_order_relaxed)) {
                check_interrupt();
                if ((k = next++) >= n) break;
                const std::size_t i = index_of(k);
                fn(i, worker);
                done[i].store(true, std::memory_order_release);
                finished.fetch_add(1, std::memory_order_relaxed);
            }
        } catch (const Interrupted& e) {
            std::lock_guard<std::mutex> g(lock);
            if (status == 0) status = e.status;
            stop = true;
        } catch (...) {
            // Every position before a failing one was taken and runs to its
            // end, so the earliest failure is the same for any number of threads.
            std::lock_guard<std::mutex> g(lock);
            // k is n when building the worker failed.
            if (!error || k < error_position) {
                error = std::current_exception();
                error_position = k;
            }
            stop = true;
        }
        std::lock_guard<std::mutex> g(lock);
        --running;
        ended.notify_all();
    };
    const std::size_t threads = std::max<std::size_t>(1, std::min<std::size_t>(n, static_cast<std::size_t>(std::max(jobs, 1))));
    std::vector<std::thread> pool;
    try {
        for (std::size_t t = 0; t < threads; ++t) {
            {
                std::lock_guard<std::mutex> g(lock);
                ++running;
            }
            try {
                pool.emplace_back(work);
            } catch (const std::system_error&) {
                // No more threads to be had: the ones there are do the work.
                std::lock_guard<std::mutex> g(lock);
                --running;
                if (pool.empty()) throw;
                break;
            }
        }
    } catch (...) {
        stop = true;
        for (std::thread& t : pool) t.join();
        throw;
    }
    ParallelProgress p;
    p.total = n;
    std::exception_ptr tick_error;
    auto report = [&] {
        p.finished = finished.load(std::memory_order_relaxed);
        while (p.prefix < n && done[p.prefix].load(std::memory_order_acquire)) ++p.prefix;
        tick(static_cast<const ParallelProgress&>(p));
    };
    for (;;) {
        {
            std::unique_lock<std::mutex> g(lock);
            if (ended.wait_for(g, interval, [&] { return running == 0; })) break;
        }
        try {
            if (!tick_error) report();
        } catch (...) {
            tick_error = std::current_exception();
            stop = true;
        }
    }
    for (std::thread& t : pool) t.join();
    if (error) std::rethrow_exception(error);
    if (tick_error) std::rethrow_exception(tick_error);
    report();
    ParallelStop r;
    r.status = status;
    if (status != 0) {
        r.finished.resize(n);
        for (std::size_t i = 0; i < n; ++i) r.finished[i] = done[i].load(std::memory_order_acquire);
    }
    return r;
}

}  // namespace ascent
