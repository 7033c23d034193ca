#include "analysis/lane_pool.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "integrator/helm.hpp"
#include "integrator/step.hpp"

#ifdef ASCENT_HAVE_LANES
#include <sys/mman.h>
#include <unistd.h>

#include <boost/context/fiber.hpp>
#include <new>

// The address sanitizer follows a switch of stacks only when told of it.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
// A stack given back still has the redzones of the frames that were on it
// when its fiber switched away for good: cleared, or the next use of the
// memory (another fiber, or whatever maps it after munmap) reads as an overflow.
#define ASCENT_STACK_CLEARED(p, n) __asan_unpoison_memory_region(p, n)
#define ASCENT_FIBER_SWITCH(save, bottom, size) __sanitizer_start_switch_fiber(save, bottom, size)
#define ASCENT_FIBER_SWITCHED(save, bottom, size) __sanitizer_finish_switch_fiber(save, bottom, size)
#else
#define ASCENT_FIBER_SWITCH(save, bottom, size) ((void)(save), (void)(bottom), (void)(size))
#define ASCENT_FIBER_SWITCHED(save, bottom, size) ((void)(save), (void)(bottom), (void)(size))
#define ASCENT_STACK_CLEARED(p, n) ((void)(p), (void)(n))
#endif

#include "guidance/tangent_lanes.hpp"
#include "integrator/lane_kernels.hpp"
#endif

namespace ascent {

namespace {

// A series flown by the scalar step, where no lanes fly it.
void steps_alone(FlightState& s, LaneSteps& between) {
    do s.helm->law().step(s);
    while (between.more(s));
}

}  // namespace

#ifdef ASCENT_HAVE_LANES

namespace ctx = boost::context;

namespace {

// [bytes] of a fiber's stack; pages are touched only as it grows, and a
// guard page below it stops an overflow.
constexpr std::size_t fiber_stack = 1 << 20;

// The pool's stacks, mapped once and handed from fiber to fiber.
class Stacks {
public:
    Stacks() = default;
    Stacks(const Stacks&) = delete;
    Stacks& operator=(const Stacks&) = delete;
    ~Stacks() {
        for (void* p : free_) munmap(p, size());
    }
    std::size_t size() const { return fiber_stack + page_; }
    void* take() {
        if (!free_.empty()) {
            void* p = free_.back();
            free_.pop_back();
            return p;
        }
        void* p = mmap(nullptr, size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        mprotect(p, page_, PROT_NONE);
        return p;
    }
    void give(void* p) {
        ASCENT_STACK_CLEARED(static_cast<char*>(p) + page_, fiber_stack);
        free_.push_back(p);
    }
    void reserve(std::size_t n) { free_.reserve(n); }

private:
    std::size_t page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::vector<void*> free_;
};

// A fiber's stack from the pool's; its bounds are noted for the sanitizer.
struct PooledStack {
    Stacks* stacks;
    const void** bottom;
    std::size_t* size;
    ctx::stack_context allocate() {
        ctx::stack_context sc;
        sc.size = stacks->size();
        *bottom = stacks->take();
        *size = sc.size;
        sc.sp = static_cast<char*>(const_cast<void*>(*bottom)) + sc.size;
        return sc;
    }
    void deallocate(ctx::stack_context& sc) noexcept { stacks->give(static_cast<char*>(sc.sp) - sc.size); }
};

}  // namespace

bool lanes_available() { return lane_kernel() != nullptr; }
const char* lane_unit() { return lanes_available() ? lane_unit_name() : "none"; }

struct LanePool::Impl {
    struct Slot {
        ctx::fiber fiber;  // resumes the task
        ctx::fiber sink;   // in the task: resumes the pool
        FlightState* s = nullptr;
        LaneLaw law{};
        const LaneBlock* block = nullptr;
        int lane = 0;
        std::exception_ptr failed;  // of a step flown by the scalar step, or of a series
        LaneSteps* between = nullptr;  // of the series the run is in, kept by the pool
        bool series_done = false;      // the series has ended, not just left the lanes
        const void* stack_bottom = nullptr;
        std::size_t stack_size = 0;
    };

    // The pool's own stack, as the sanitizer is told of it.
    const void* own_bottom = nullptr;
    std::size_t own_size = 0;

    // From the pool into fiber k, and back once it parks or ends.
    void enter(int k) {
        Slot& slot = slots[k];
        void* save = nullptr;
        ASCENT_FIBER_SWITCH(&save, slot.stack_bottom, slot.stack_size);
        slot.fiber = std::move(slot.fiber).resume();
        ASCENT_FIBER_SWITCHED(save, nullptr, nullptr);
    }
    // From fiber k back to the pool, and on once the pool resumes it.
    void leave(int k) {
        void* save = nullptr;
        ASCENT_FIBER_SWITCH(&save, own_bottom, own_size);
        slots[k].sink = std::move(slots[k].sink).resume();
        ASCENT_FIBER_SWITCHED(save, &own_bottom, &own_size);
    }

    Impl(int w, bool scalar) : width(std::clamp(w, 1, max_lanes)), kernel(lane_kernel()), scalar_steps(scalar) {}

    ~Impl() { slots.clear(); }

    int width;
    LaneKernel kernel;
    bool scalar_steps;
    Stacks stacks;  // before the slots, whose fibers give theirs back
    std::vector<Slot> slots;
    static constexpr std::size_t laws = static_cast<std::size_t>(LaneLaw::tangent) + 1;
    std::vector<int> parked, ready, sorted, staying;
    std::vector<LaneBlock> blocks;
    int current = -1;
    const std::function<void(std::size_t)>* task = nullptr;
    std::size_t n = 0, next = 0;
    bool stop = false;
    std::exception_ptr error;
    std::size_t error_index = 0;

    // A fiber's life: tasks, one after another, until none is left.
    void body() {
        while (!stop && next < n) {
            const std::size_t i = next++;
            try {
                (*task)(i);
            } catch (const ctx::detail::forced_unwind&) {
                throw;
            } catch (...) {
                if (!error || i < error_index) {
                    error = std::current_exception();
                    error_index = i;
                }
                stop = true;
            }
        }
    }

    // After a parked step of a series: its row and what the run does before
    // the next, here, so that the run stays parked while its steps fly in
    // lanes. False: the fiber resumes, for the series' end, a failure or a
    // step that is not for the lanes.
    bool series_goes_on(Slot& slot) {
        if (slot.between == nullptr) return false;
        try {
            if (scalar_steps) {
                if (slot.failed) return false;
            } else {
                finish_lane(*slot.s, *slot.block, slot.lane);
            }
            if (!slot.between->more(*slot.s)) {
                slot.series_done = true;
                return false;
            }
            return lane_law_of(*slot.s, slot.law);
        } catch (...) {
            slot.failed = std::current_exception();
            return false;
        }
    }

    // The parked steps, in blocks of one law and one air, each flown by the kernel.
    void fly_parked() {
        if (scalar_steps) {
            for (int k : parked) {
                Slot& slot = slots[k];
                slot.failed = nullptr;
                try {
                    slot.s->helm->law().step(*slot.s);
                } catch (...) {
                    slot.failed = std::current_exception();
                }
            }
            return;
        }
        // By law, in parking order within one: a counting sort, no allocation.
        sorted.resize(parked.size());
        std::size_t at[laws + 1] = {};
        for (int k : parked) ++at[static_cast<std::size_t>(slots[k].law) + 1];
        for (std::size_t i = 1; i <= laws; ++i) at[i] += at[i - 1];
        for (int k : parked) sorted[at[static_cast<std::size_t>(slots[k].law)]++] = k;
        parked.swap(sorted);
        const std::size_t most = parked.size() + 5;
        if (blocks.size() < most) blocks.resize(most);
        std::size_t used = 0;
        LaneBlock* b = nullptr;
        FlightState* runs[max_lanes];
        for (std::size_t j = 0; j < parked.size(); ++j) {
            Slot& slot = slots[parked[j]];
            if (b == nullptr || b->lanes == width || b->law != slot.law || b->air != slot.s->air) {
                b = &blocks[used++];
                b->width = width;
                b->lanes = 0;
                b->law = slot.law;
                b->air = slot.s->air;
            }
            gather_lane(*slot.s, *b, b->lanes);
            slot.block = b;
            slot.lane = b->lanes++;
        }
        // The blocks in parking order, so that each lane's run is found again.
        std::size_t j = 0;
        for (std::size_t u = 0; u < used; ++u) {
            LaneBlock& block = blocks[u];
            kernel(block);
            if (block.law == LaneLaw::tangent) {
                for (int l = 0; l < block.lanes; ++l) {
                    FlightState& s = *slots[parked[j + static_cast<std::size_t>(l)]].s;
                    runs[l] = block.end[l] == LaneEnd::flown ? (take_lane_state(s, block, l), &s) : nullptr;
                }
                cycle_in_lanes(block, runs);
            }
            j += static_cast<std::size_t>(block.lanes);
        }
    }
};

LanePool::LanePool(int width, bool scalar_steps) : impl_(std::make_unique<Impl>(width, scalar_steps)) {}
LanePool::~LanePool() = default;
LanePool::LanePool(LanePool&&) noexcept = default;

void LanePool::run(std::size_t n, const std::function<void(std::size_t)>& task) {
    Impl& p = *impl_;
    if (p.kernel == nullptr && !p.scalar_steps) {
        const LaneScope scope(this);
        for (std::size_t i = 0; i < n; ++i) task(i);
        return;
    }
    p.task = &task;
    p.n = n;
    p.next = 0;
    p.stop = false;
    p.error = nullptr;
    const int fibers = static_cast<int>(std::min<std::size_t>(n, static_cast<std::size_t>(runs_in_flight(p.width))));
    p.slots.clear();
    p.stacks.reserve(static_cast<std::size_t>(fibers));
    p.slots.resize(static_cast<std::size_t>(fibers));
    p.ready.clear();
    for (int k = 0; k < fibers; ++k) {
        Impl::Slot& slot = p.slots[k];
        slot.fiber = ctx::fiber(std::allocator_arg, PooledStack{&p.stacks, &slot.stack_bottom, &slot.stack_size},
                                [&p, k](ctx::fiber&& sink) {
                                    ASCENT_FIBER_SWITCHED(nullptr, &p.own_bottom, &p.own_size);
                                    p.slots[k].sink = std::move(sink);
                                    p.body();
                                    // This stack ends here.
                                    ASCENT_FIBER_SWITCH(nullptr, p.own_bottom, p.own_size);
                                    return std::move(p.slots[k].sink);
                                });
        p.ready.push_back(k);
    }
    const LaneScope scope(this);
    p.parked.clear();
    while (!p.ready.empty() || !p.parked.empty()) {
        for (int k : p.ready) {
            p.current = k;
            p.enter(k);
        }
        p.current = -1;
        p.fly_parked();
        p.ready.clear();
        p.staying.clear();
        for (int k : p.parked) (p.series_goes_on(p.slots[k]) ? p.staying : p.ready).push_back(k);
        std::swap(p.parked, p.staying);
    }
    p.slots.clear();
    if (p.error) std::rethrow_exception(p.error);
}

void LanePool::step(FlightState& s) {
    Impl& p = *impl_;
    LaneLaw law;
    if (p.current < 0 || !lane_law_of(s, law)) {
        s.helm->law().step(s);
        return;
    }
    const int k = p.current;
    Impl::Slot& slot = p.slots[k];
    slot.s = &s;
    slot.law = law;
    slot.between = nullptr;
    p.parked.push_back(k);
    p.leave(k);
    p.current = k;
    if (p.scalar_steps) {
        if (slot.failed) std::rethrow_exception(std::exchange(slot.failed, nullptr));
        return;
    }
    finish_lane(s, *slot.block, slot.lane);
}

void LanePool::steps(FlightState& s, LaneSteps& between) {
    Impl& p = *impl_;
    if (p.current < 0) return steps_alone(s, between);
    const int k = p.current;
    Impl::Slot& slot = p.slots[k];
    for (;;) {
        LaneLaw law;
        if (!lane_law_of(s, law)) {
            s.helm->law().step(s);
            if (!between.more(s)) return;
            continue;
        }
        slot.s = &s;
        slot.law = law;
        slot.between = &between;
        slot.series_done = false;
        p.parked.push_back(k);
        p.leave(k);
        p.current = k;
        slot.between = nullptr;
        if (slot.failed) std::rethrow_exception(std::exchange(slot.failed, nullptr));
        if (slot.series_done) return;
        // The next step is not for the lanes: it flies here, and the
        // series goes on from it.
    }
}

#else

bool lanes_available() { return false; }
const char* lane_unit() { return "none"; }

struct LanePool::Impl {};

LanePool::LanePool(int, bool) {}
LanePool::~LanePool() = default;
LanePool::LanePool(LanePool&&) noexcept = default;

void LanePool::run(std::size_t n, const std::function<void(std::size_t)>& task) {
    for (std::size_t i = 0; i < n; ++i) task(i);
}

void LanePool::step(FlightState& s) { s.helm->law().step(s); }

void LanePool::steps(FlightState& s, LaneSteps& between) { steps_alone(s, between); }

#endif

}  // namespace ascent
