// The vector step (integrator/lane_kernel.hpp) against the scalar step of
// the same states, the same bits from every vector unit and width, its end
// checks and a block of fewer lanes than its width.

#include <gtest/gtest.h>

#ifdef ASCENT_HAVE_LANES

#include <cmath>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <string>

#include "environment/atmosphere.hpp"
#include "guidance/linear_tangent.hpp"
#include "guidance/written_law.hpp"
#include "integrator/attitude.hpp"
#include "integrator/lane_kernels.hpp"
#include "integrator/lane_step.hpp"
#include "integrator/step.hpp"
#include "io/failure.hpp"
#include "test_support.hpp"

namespace ascent {

namespace {

// A run of its own, stepped by the scalar step or through a lane.
struct Flight {
    testing::Rig rig;
    WrittenLaw written;
    LinearTangentLaw tangent{OrbitTarget{200, 200}};
};

const LaneLaw laws[] = {LaneLaw::gravity_turn, LaneLaw::hold, LaneLaw::vacuum, LaneLaw::written, LaneLaw::tangent};
const char* law_name(LaneLaw law) {
    const char* names[] = {"gravity turn", "hold", "vacuum", "written", "tangent"};
    return names[static_cast<int>(law)];
}

// Variant v (0 to 7) of a state `law` flies: a real start flown some scalar
// steps, so that the step's repeats are the last row's. Even variants are
// read (their rows reported), odd ones not.
std::unique_ptr<Flight> flight(LaneLaw law, int v) {
    auto f = std::make_unique<Flight>();
    FlightState& s = f->rig.s;
    s.Vr = 391.131;
    s.t = 10;
    s.dt = v % 3 == 2 ? 0.37 : 1;
    s.Ae = 25.01056994818653;
    s.Sref = 58.597;
    s.maxa = 10 * pi / 180;
    int steps = 2 + v;
    switch (law) {
        case LaneLaw::gravity_turn:
        case LaneLaw::hold:
            // From the pad (variant 0: slower than the air, theta 90 degrees)
            // into the troposphere.
            s.vx = v == 0 ? s.Vr : 700 + 20 * v;
            s.vy = v == 0 ? 5 : 600 - 30 * v;
            s.h0 = v == 0 ? 10 : 600 + 1500 * v;
            s.m0 = 1000000;
            s.Me = 1000000;
            s.F = 20e6;
            s.dFdt = 1000;
            s.mf = -20000;
            s.dmfdt = 1;
            s.pitch_rate = v == 0 ? 0 : 0.002;
            s.alpha = v == 0 ? 1.5 : 0.02;  // on the pad: all but straight up
            if (law == LaneLaw::gravity_turn)
                follow_path(s);
            else
                hold_attitude(s);
            break;
        case LaneLaw::vacuum:
            s.h0 = 180000 + 10000 * v;
            s.vx = 7700 + 20 * v;
            s.vy = 40 - 10 * v;
            s.Me = 40000;
            s.m0 = 1528;
            s.F = 440372;
            s.mf = -440372 / 4535.6;
            s.pitch_rate = 0.001;
            fly_in_vacuum(s);
            break;
        case LaneLaw::written: {
            // Guided at 40 to 75 km with the core burning; odd variants
            // held to a small maximum angle of attack.
            s.h0 = 40000 + 5000 * v;
            s.vx = 1900 + 150 * v;
            s.vy = 450 - 40 * v;
            s.m0 = 500000;
            s.Me = 480000;
            s.F = 13923822.24;
            s.mf = -s.F / 4420.8;
            s.alpha = 0.05;
            s.maxa = v % 2 ? 0.002 : 10 * pi / 180;
            GuidedBurn burn;
            burn.kexp = v % 4 < 2 ? 2 : 1;
            f->written.begin(s, burn);
            break;
        }
        case LaneLaw::tangent: {
            // Variants 0 and 2 low in dense air, steeper and flatter than
            // the law asks (the angle of attack limit holds the thrust), the
            // others from 60 km past the upper atmosphere's border.
            const bool dense = v == 0 || v == 2;
            s.h0 = dense ? 12000 : 45000 + 15000 * v;
            s.vx = v == 0 ? 420 : v == 2 ? 1300 : 2500 + 300 * v;
            s.vy = v == 0 ? 400 : v == 2 ? 20 : 900 - 60 * v;
            s.m0 = 160000;
            s.Me = 20000;
            s.F = 2615554;
            s.mf = -s.F / 4393.4;
            GuidedBurn burn;
            burn.segment[0] = {s.F, 4393.4, s.m0 + s.Me, 0};
            f->tangent.begin(s, burn);
            steps = dense ? 1 : steps;
            break;
        }
    }
    s.reports = v % 2 == 0 ? &f->rig.text_reports : nullptr;
    for (int i = 0; i < steps; ++i) step(s);
    f->rig.clear();
    return f;
}

using Field = double (LaneBlock::*)[max_lanes];
// Every figure of a lane.
const Field fields[] = {
    &LaneBlock::t, &LaneBlock::dt, &LaneBlock::vx, &LaneBlock::h0, &LaneBlock::vy, &LaneBlock::r0, &LaneBlock::phi,
    &LaneBlock::m0, &LaneBlock::mf, &LaneBlock::F, &LaneBlock::dV, &LaneBlock::dFdt, &LaneBlock::dmfdt,
    &LaneBlock::pitch_rate, &LaneBlock::Ae, &LaneBlock::Sref, &LaneBlock::Vr, &LaneBlock::Me,
    &LaneBlock::density_factor, &LaneBlock::drag_factor, &LaneBlock::alpha, &LaneBlock::maxa, &LaneBlock::kguid,
    &LaneBlock::kexp, &LaneBlock::tan0, &LaneBlock::tan_rate, &LaneBlock::t_tan, &LaneBlock::q_alpha_limit,
    &LaneBlock::alpha_max_air_deg, &LaneBlock::power_kexp, &LaneBlock::power_vy, &LaneBlock::power,
    &LaneBlock::rep_h0, &LaneBlock::rep_pressure, &LaneBlock::rep_density, &LaneBlock::rep_sound_speed,
    &LaneBlock::rep_beta_vx, &LaneBlock::rep_beta_vy, &LaneBlock::rep_beta, &LaneBlock::rep_theta_vxa,
    &LaneBlock::rep_theta_vy, &LaneBlock::rep_theta, &LaneBlock::r, &LaneBlock::Mt, &LaneBlock::beta,
    &LaneBlock::vxa, &LaneBlock::Va, &LaneBlock::theta, &LaneBlock::Fn, &LaneBlock::D, &LaneBlock::Pq,
    &LaneBlock::Dq, &LaneBlock::a, &LaneBlock::vi, &LaneBlock::sma, &LaneBlock::ecc, &LaneBlock::hp,
    &LaneBlock::ha, &LaneBlock::written_angle};

void copy_lane(const LaneBlock& from, int a, LaneBlock& to, int b) {
    for (Field f : fields) (to.*f)[b] = (from.*f)[a];
    to.drag[b] = from.drag[a];
    to.drag_segments[b] = from.drag_segments[a];
    to.read[b] = from.read[a];
    to.end[b] = from.end[a];
}

// A block of `law` with the given lanes, gathered as the studies do.
LaneBlock block_of(LaneLaw law, const std::vector<std::unique_ptr<Flight>>& flights) {
    LaneBlock b{};
    for (Field f : fields)
        for (double& x : b.*f) x = std::numeric_limits<double>::signaling_NaN();
    b.law = law;
    b.air = &standard_atmosphere();
    b.lanes = static_cast<int>(flights.size());
    for (int l = 0; l < b.lanes; ++l) {
        LaneLaw of;
        EXPECT_TRUE(lane_law_of(flights[l]->rig.s, of));
        EXPECT_EQ(of, law);
        gather_lane(flights[l]->rig.s, b, l);
    }
    return b;
}

std::vector<std::unique_ptr<Flight>> flights_of(LaneLaw law, int n = max_lanes) {
    std::vector<std::unique_ptr<Flight>> v;
    for (int i = 0; i < n; ++i) v.push_back(flight(law, i));
    return v;
}

// The block flown by `kernel` at width W: lanes in chunks of W.
LaneBlock fly_in_chunks(LaneKernel kernel, const LaneBlock& in, int W) {
    LaneBlock out = in;
    for (int first = 0; first < in.lanes; first += W) {
        LaneBlock chunk = in;
        chunk.width = W;
        chunk.lanes = std::min(W, in.lanes - first);
        for (int l = 0; l < chunk.lanes; ++l) copy_lane(in, first + l, chunk, l);
        kernel(chunk);
        for (int l = 0; l < chunk.lanes; ++l) copy_lane(chunk, l, out, first + l);
    }
    return out;
}

void expect_same_lanes(const LaneBlock& a, const LaneBlock& b, int lanes, const std::string& what) {
    for (int l = 0; l < lanes; ++l) {
        EXPECT_EQ(a.end[l], b.end[l]) << what << " lane " << l;
        for (std::size_t k = 0; k < std::size(fields); ++k)
            EXPECT_TRUE(same_bits((a.*fields[k])[l], (b.*fields[k])[l]))
                << what << " lane " << l << " field " << k << ": " << (a.*fields[k])[l] << " vs " << (b.*fields[k])[l];
    }
}

std::string abandoned(const std::function<void()>& fly) {
    try {
        fly();
    } catch (const RunAbandoned& e) {
        return e.what();
    }
    return "";
}

double relative(double a, double b) {
    if (same_bits(a, b) || a == b) return 0;
    return std::fabs(a - b) / std::fmax(std::fabs(a), std::fabs(b));
}

// The figures a step leaves in the state and its repeats.
std::vector<std::pair<const char*, double>> figures(const FlightState& s) {
    const StepRepeats& r = s.helm->repeats;
    return {{"t", s.t},         {"vx", s.vx},       {"h0", s.h0},
            {"vy", s.vy},       {"r0", s.r0},       {"phi", s.phi},
            {"m0", s.m0},       {"mf", s.mf},       {"F", s.F},
            {"dV", s.dV},       {"vi", s.vi},       {"a", s.a},
            {"q", s.q},         {"alpha", s.alpha}, {"sma", s.sma},
            {"ecc", s.ecc},     {"hp", s.hp},       {"ha", s.ha},
            {"rep h0", r.h0},   {"rep pressure", r.pressure}, {"rep density", r.density},
            {"rep sound", r.sound_speed}, {"rep beta", r.beta}, {"rep theta", r.theta},
            {"rep theta vxa", r.theta_vxa}};
}

}  // namespace

// Each law's states through the best unit and on through the rest of the
// row, against the scalar step of the same states: every figure within a
// relative 1e-12 (the elementary functions differ from the C library's by
// an ulp at most), the same rows to the printed digit.
TEST(LaneKernel, TheScalarStepsFiguresForEveryLaw) {
    const LaneKernel kernel = lane_kernel();
    if (kernel == nullptr) GTEST_SKIP() << "no vector unit with FMA";
    for (LaneLaw law : laws) {
        auto scalar = flights_of(law), lanes = flights_of(law);
        LaneBlock b = block_of(law, lanes);
        kernel(b);
        double largest = 0;
        const char* where = "";
        for (int l = 0; l < b.lanes; ++l) {
            FlightState &x = scalar[l]->rig.s, &y = lanes[l]->rig.s;
            EXPECT_EQ(b.end[l], LaneEnd::flown) << law_name(law) << " lane " << l;
            const std::string ex = abandoned([&] { step(x); }), ey = abandoned([&] { finish_lane(y, b, l); });
            ASSERT_EQ(ex, ey) << law_name(law) << " lane " << l;
            const auto fx = figures(x), fy = figures(y);
            for (std::size_t k = 0; k < fx.size(); ++k) {
                const double d = relative(fx[k].second, fy[k].second);
                EXPECT_LE(d, 1e-12) << law_name(law) << " lane " << l << " " << fx[k].first << ": "
                                    << fx[k].second << " vs " << fy[k].second;
                if (d > largest) {
                    largest = d;
                    where = fx[k].first;
                }
            }
            EXPECT_EQ(scalar[l]->rig.text(), lanes[l]->rig.text()) << law_name(law) << " lane " << l;
        }
        std::cout << "[ measured ] " << law_name(law) << ": largest relative difference " << largest << " (" << where
                  << ")\n";
    }
}

// A lane's bits are its own: every unit this CPU has and every width give
// the same bits in every figure of the block.
TEST(LaneKernel, TheSameBitsFromEveryUnitAndWidth) {
    const LaneKernel best = lane_kernel();
    if (best == nullptr) GTEST_SKIP() << "no vector unit with FMA";
    for (LaneLaw law : laws) {
        const LaneBlock in = block_of(law, flights_of(law));
        const LaneBlock reference = fly_in_chunks(best, in, 8);
        for (LaneUnit unit : lane_units) {
            const LaneKernel kernel = lane_kernel(unit);
            if (kernel == nullptr) continue;
            for (int W : {1, 2, 4, 8})
                expect_same_lanes(reference, fly_in_chunks(kernel, in, W), in.lanes,
                                  std::string(law_name(law)) + " " + lane_unit_name(unit) + " W=" + std::to_string(W));
        }
    }
}

// A block of fewer lanes than its width: the lanes in use as in a full
// block, the rest flown as copies of lane 0.
TEST(LaneKernel, FewerLanesThanTheWidth) {
    const LaneKernel kernel = lane_kernel();
    if (kernel == nullptr) GTEST_SKIP() << "no vector unit with FMA";
    for (LaneLaw law : {LaneLaw::written, LaneLaw::tangent}) {
        LaneBlock full = block_of(law, flights_of(law));
        LaneBlock three = full;
        three.lanes = 3;
        kernel(full);
        kernel(three);
        expect_same_lanes(full, three, 3, law_name(law));
        for (int l = 3; l < max_lanes; ++l) {
            EXPECT_EQ(three.end[l], three.end[0]);
            for (Field f : fields) EXPECT_TRUE(same_bits((three.*f)[l], (three.*f)[0])) << law_name(law) << " lane " << l;
        }
    }
}

// A block of any width a pool takes (--lanes 1 to max_lanes) with any lanes
// in use, the rest never gathered: every unit flies the lanes in use to the
// full block's bits, whatever its vectors cover beyond the width.
TEST(LaneKernel, EveryWidthOfABlock) {
    const LaneKernel best = lane_kernel();
    if (best == nullptr) GTEST_SKIP() << "no vector unit with FMA";
    for (LaneLaw law : {LaneLaw::gravity_turn, LaneLaw::written, LaneLaw::tangent}) {
        const LaneBlock reference = fly_in_chunks(best, block_of(law, flights_of(law)), 8);
        for (LaneUnit unit : lane_units) {
            const LaneKernel kernel = lane_kernel(unit);
            if (kernel == nullptr) continue;
            for (int width = 1; width <= max_lanes; ++width) {
                for (int lanes : {1, width}) {
                    LaneBlock b = block_of(law, flights_of(law, lanes));
                    b.width = width;
                    kernel(b);
                    expect_same_lanes(reference, b, lanes,
                                      std::string(law_name(law)) + " " + lane_unit_name(unit) + " width " +
                                          std::to_string(width) + ", " + std::to_string(lanes) + " in use");
                }
            }
        }
    }
}

// The end checks in the scalar step's order: not finite before below the
// ground before a thrust gone negative; lanes that end beside lanes that
// fly on, and their messages the scalar step's.
TEST(LaneKernel, TheEndChecksAsTheScalarStepThrowsThem) {
    const LaneKernel kernel = lane_kernel();
    if (kernel == nullptr) GTEST_SKIP() << "no vector unit with FMA";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void(FlightState&)> change;
        LaneEnd end;
    };
    const Case cases[] = {
        {"flown", [](FlightState&) {}, LaneEnd::flown},
        {"NaN speed", [&](FlightState& s) { s.vx = nan; }, LaneEnd::not_finite},
        {"infinite dV", [](FlightState& s) { s.dV = HUGE_VAL; }, LaneEnd::not_finite},
        {"falling below ground", [](FlightState& s) { s.h0 = 5, s.vy = -200; }, LaneEnd::hit_ground},
        {"negative thrust", [](FlightState& s) { s.F = -1e6; }, LaneEnd::thrust_reversed},
        {"negative thrust below ground", [](FlightState& s) { s.F = -1e6, s.h0 = 5, s.vy = -200; },
         LaneEnd::hit_ground},
        {"NaN mass below ground", [&](FlightState& s) { s.m0 = nan, s.h0 = 5, s.vy = -200; }, LaneEnd::not_finite},
    };
    for (LaneLaw law : laws) {
        std::vector<std::unique_ptr<Flight>> scalar, lanes;
        for (const Case& c : cases) {
            for (auto* v : {&scalar, &lanes}) {
                v->push_back(flight(law, 1));
                c.change(v->back()->rig.s);
            }
        }
        LaneBlock b = block_of(law, lanes);
        kernel(b);
        for (int l = 0; l < b.lanes; ++l) {
            EXPECT_EQ(b.end[l], cases[l].end) << law_name(law) << ": " << cases[l].name;
            EXPECT_EQ(abandoned([&] { step(scalar[l]->rig.s); }), abandoned([&] { finish_lane(lanes[l]->rig.s, b, l); }))
                << law_name(law) << ": " << cases[l].name;
        }
    }
}

}  // namespace ascent

#endif  // ASCENT_HAVE_LANES
