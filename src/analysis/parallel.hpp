#pragma once
// Runs fn(i, worker) for i = 0 .. n-1 on `jobs` threads. Each index is
// taken once, by whichever thread is free, so results must be stored by
// index: then they come out the same for any number of threads.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace ascent {

// Threads to use when the user gives none: every core.
inline int default_jobs() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

// `make_worker()` builds each thread's own state; `done(k)` is called under
// a lock after each index, with the count finished so far.
template <class MakeWorker, class Fn, class Done>
void parallel_for(std::size_t n, int jobs, MakeWorker make_worker, Fn fn, Done done) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex lock;
    std::size_t finished = 0;
    std::exception_ptr error;
    std::size_t error_index = n;
    auto work = [&] {
        std::size_t i = n;
        try {
            auto worker = make_worker();
            while (!failed && (i = next++) < n) {
                fn(i, worker);
                std::lock_guard<std::mutex> g(lock);
                done(++finished);
            }
        } catch (...) {
            // Every index below a failing one was taken and runs to its end,
            // so the lowest failure is the same for any number of threads.
            std::lock_guard<std::mutex> g(lock);
            // i is n when building the worker failed.
            if (!error || i < error_index) {
                error = std::current_exception();
                error_index = i;
            }
            failed = true;
        }
    };
    const std::size_t threads = std::min<std::size_t>(n, static_cast<std::size_t>(std::max(jobs, 1)));
    std::vector<std::thread> pool;
    try {
        for (std::size_t k = 1; k < threads; ++k) pool.emplace_back(work);
    } catch (const std::system_error&) {
        // No more threads to be had: the ones there are do the work.
    }
    work();
    for (std::thread& t : pool) t.join();
    if (error) std::rethrow_exception(error);
}

}  // namespace ascent
