#include "analysis/factor_noise.hpp"

#include <cmath>
#include <optional>

#include "analysis/parallel.hpp"
#include "io/failure.hpp"

namespace ascent {

namespace {

// v with figure f times k, made as the trade makes its ends.
Vehicle scaled(const Vehicle& v, const VehicleFigure& f, double k) {
    if (f.member == &Vehicle::c_booster) {
        // The profile gives the boosters' thrust: a faster exhaust gives
        // more of it at the same flow.
        VehicleFactors factors;
        factors.booster_ve = k;
        return perturbed(v, factors);
    }
    Vehicle e = v;
    f.put(e, f.of(v) * k);
    e.derive();
    return e;
}

}  // namespace

std::vector<FactorNoise> payload_factor_noise(const ThrustProfile& profile, const Vehicle& v, const PayloadGoal& goal,
                                              const std::vector<PayloadTradeRow>& rows, int jobs) {
    std::vector<FactorNoise> noise(rows.size());
    bool any = false;
    for (const PayloadTradeRow& r : rows) any = any || r.valid;
    if (!any) return noise;
    // The trade's own guess, so that each search starts where its ends did.
    const PayloadSearch nominal = largest_payload(profile, v, goal, v.fixed ? v.M_sc : v.M_spacecraft());
    const ParallelStop stop = parallel_for(
        rows.size(), jobs, Order::first_first, [] { return 0; },
        [&](std::size_t k, int&) {
            const PayloadTradeRow& r = rows[k];
            if (!r.valid || !nominal.found) return;
            auto end = [&](double factor) -> std::optional<double> {
                const Vehicle e = scaled(v, *r.figure, factor);
                if (!vehicle_fault(e.with_spacecraft(nominal.payload_kg)).why.empty()) return std::nullopt;
                const PayloadSearch found = largest_payload(profile, e, goal, nominal.payload_kg);
                if (!found.found) return std::nullopt;
                return found.payload_kg;
            };
            const double half = r.step / 2;
            const std::optional<double> lo = end(1 - half);
            const std::optional<double> hi = lo ? end(1 + half) : std::nullopt;
            if (!hi) return;
            const double h = r.value * r.step;  // [unit] half the width of the trade's difference
            const double per_unit = (*hi - *lo) / h;
            noise[k].per_unit_kg = std::fabs(per_unit - r.per_unit_kg);
            // Ends each off by the search's noise move the two differences
            // apart by up to this much, which says nothing of the payload.
            const double search = std::fabs(r.noise_kg / h) + std::fabs(r.noise_kg / (h / 2));
            noise[k].noisy = noise[k].per_unit_kg > std::fmax(noisy_factor_share * std::fabs(r.per_unit_kg), search);
        },
        [](const ParallelProgress&) {});
    if (stop.status != 0) throw Interrupted{stop.status};
    return noise;
}

}  // namespace ascent
