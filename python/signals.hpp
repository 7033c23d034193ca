// A study's work on a thread of its own, so that Ctrl-C reaches it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "engine.hpp"

namespace ascent::python {

// Runs `work` on a thread of its own while this one, the GIL released,
// waits and looks for Ctrl-C every 20 ms: Python runs its signal handlers
// only here, on its main thread. A KeyboardInterrupt stops the workers at
// their next row and is raised once they have ended. The stop is this
// call's own: a study in another thread flies on. `stop`, when given, is
// asked as often: true stops the work as Ctrl-C does, raising
// KeyboardInterrupt (a study on a cluster cancelled).
template <class Work>
auto interruptible(Work work, const py::object& stop = py::none()) -> decltype(work()) {
    std::optional<decltype(work())> result;
    std::exception_ptr error;
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    std::atomic<int> stop_flag{0};
    std::thread worker([&] {
        const StopScope scope(&stop_flag);
        try {
            result.emplace(work());
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> g(lock);
        done = true;
        finished.notify_all();
    });
    auto stop_worker = [&] {
        py::gil_scoped_release nogil;
        stop_flag.store(SIGINT, std::memory_order_relaxed);
        worker.join();
    };
    for (;;) {
        bool over;
        {
            py::gil_scoped_release nogil;
            std::unique_lock<std::mutex> l(lock);
            over = finished.wait_for(l, std::chrono::milliseconds(20), [&] { return done; });
        }
        if (over) break;
        if (PyErr_CheckSignals() != 0) {
            stop_worker();
            throw py::error_already_set();
        }
        if (!stop.is_none()) {
            bool asked = true;
            try {
                asked = py::bool_(stop()).cast<bool>();
            } catch (...) {
                stop_worker();
                throw;
            }
            if (asked) {
                stop_worker();
                PyErr_SetNone(PyExc_KeyboardInterrupt);
                throw py::error_already_set();
            }
        }
    }
    worker.join();
    if (error) std::rethrow_exception(error);
    return std::move(*result);
}

}  // namespace ascent::python
