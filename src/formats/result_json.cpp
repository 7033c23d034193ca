/*
 * Builds the JSON objects of a run, a solve and a sweep as ordered JSON, so that keys come out in
 * the order they are assigned. The objects nest: a sweep holds one object per row, a row is a
 * solve's object with its verdict replaced, and a solve holds the object of each run it made and
 * of its best one. At the top level of a run's object, a figure that does not apply keeps its key
 * and is null, so that a script need not test for the key; the guidance block is the exception,
 * present only for a run with a target orbit.
 */
#include "formats/result_json.hpp"

#include <cmath>

namespace ascent {

nlohmann::ordered_json json_number(double x) {
    return std::isfinite(x) ? nlohmann::ordered_json(x) : nlohmann::ordered_json(nullptr);
}

namespace {

using json = nlohmann::ordered_json;

// Each key is the field's name with its unit appended, so a renamed field does not rename the key
// by itself. Called only for a run with an in-orbit report; otherwise result_json writes null for
// the whole block.
json stage3_json(const StageThreeRecord& r) {
    return {{"S3_Mt_kg", json_number(r.S3_Mt)},     {"S3_Mi_kg", json_number(r.S3_Mi)},   {"S3_Mx_kg", json_number(r.S3_Mx)},
            {"S3_Mpt_kg", json_number(r.S3_Mpt)},   {"S3_Mpr_kg", json_number(r.S3_Mpr)}, {"S3_Mp2_kg", json_number(r.S3_Mp2)},
            {"S3_Ms_kg", json_number(r.S3_Ms)},     {"S3_Md_kg", json_number(r.S3_Md)},   {"S3_Mup_kg", json_number(r.S3_Mup)},
            {"S3_Mus_kg", json_number(r.S3_Mus)},   {"S3_Fu_n", json_number(r.S3_Fu)},    {"SC_M_kg", json_number(r.SC_M)},
            {"S4_Mi_kg", json_number(r.S4_Mi)},     {"S3_Mugo_kg", json_number(r.S3_Mugo)}, {"S3_Mugf_kg", json_number(r.S3_Mugf)},
            {"S3_Mug_kg", json_number(r.S3_Mug)},   {"S3_Mru_kg", json_number(r.S3_Mru)}, {"S3_L_m", json_number(r.S3_L)},
            {"S3_Vo_m3", json_number(r.S3_Vo)},     {"S3_Vf_m3", json_number(r.S3_Vf)},   {"S3_Mpu_kg", json_number(r.S3_Mpu)},
            {"S3_G_m", json_number(r.S3_G)}};
}

}  // namespace

// The first reason that applies is the one given, so a run that was not inserted says so even when
// it also had a target. The strings are literals: the caller must not free them.
const char* recommended_maxa_none(const MissionResult& r) {
    if (!r.inserted) return "the run never reached the in-orbit report";
    if (r.target) return "closed-loop guidance flies no angle of attack";
    // Written as a negated range test so that NaN fails it too: every comparison with NaN is
    // false, and the run then reports no angle instead of a NaN one.
    if (!(r.recommended_maxa_deg > -90 && r.recommended_maxa_deg < 90))
        return "the secant step leaves (-90, 90) deg, where no angle can be flown";
    return nullptr;
}

json verdict_json(const Verdict& v) {
    json j;
    j["kind"] = verdict_name(v.kind);
    // The figures in value and limit mean different things for each kind, so each gets keys of its
    // own. A kind without a case here carries only its name and its text.
    switch (v.kind) {
        case VerdictKind::suborbital:
            j["perigee_km"] = json_number(v.value);
            j["min_perigee_km"] = json_number(v.limit);
            break;
        case VerdictKind::overdrawn:
            j["stage"] = v.what;
            j["overdrawn_kg"] = json_number(v.value);
            j["load_kg"] = json_number(v.limit);
            break;
        case VerdictKind::limit_broken:
            j["limit"] = v.what;
            j["value"] = json_number(v.value);
            j["limit_value"] = json_number(v.limit);
            j["t_s"] = json_number(v.t_s);
            break;
        default:
            break;
    }
    j["text"] = verdict_text(v);
    return j;
}

// Three gates decide what is null: the verdict's success for reason and abandoned_in, the in-orbit
// report for the orbit and mass figures, and a closed orbit on top of that for apogee, average and
// deviation. The load and liftoff figures pass no such gate, since a run that fails on the way up
// may still have them.
json result_json(const MissionResult& r) {
    json j;
    j["turn_time_s"] = json_number(r.turn_time_s);
    j["maxa_deg"] = json_number(r.maxa_deg);
    const bool success = r.verdict.success();
    j["outcome"] = outcome_name(r.outcome());
    j["verdict"] = verdict_json(r.verdict);
    // The run's own line when it has one, else the verdict's.
    j["reason"] = success ? json(nullptr) : json(r.reason.empty() ? verdict_text(r.verdict) : r.reason);
    // A failed run that names no phase of its own is put down to the last burn it got to: tli when
    // that was flown, else cps.
    j["abandoned_in"] = success ? json(nullptr) : json(!r.abandoned_in.empty() ? r.abandoned_in : r.tli_flown ? "tli" : "cps");
    j["end_s"] = json_number(r.end_s);
    j["in_orbit_report"] = r.inserted;
    auto inserted = [&](double x) { return r.inserted ? json_number(x) : json(nullptr); };
    j["perigee_km"] = inserted(r.perigee_km);
    // An escape has no apogee, nor an average altitude.
    auto closed = [&](double x) { return r.closed_orbit ? inserted(x) : json(nullptr); };
    j["apogee_km"] = closed(r.apogee_km);
    j["average_km"] = closed(r.average_km);
    j["deviation_km"] = closed(r.deviation_km);
    j["sc_m_kg"] = inserted(r.sc_m_kg);
    j["cps_propellant_left_kg"] = inserted(r.cps_propellant_left_kg);
    // Exactly one of the next two keys is non-null. A null reason implies an inserted run and an
    // angle inside (-90, 90), so the figure is then always a finite number.
    const char* no_maxa = recommended_maxa_none(r);
    j["recommended_maxa_deg"] = no_maxa == nullptr ? inserted(r.recommended_maxa_deg) : json(nullptr);
    j["recommended_maxa_none"] = no_maxa == nullptr ? json(nullptr) : json(no_maxa);
    j["delta_v_mps"] = inserted(r.delta_v_mps);
    j["s4_mp_kg"] = inserted(r.S4_Mp);
    j["stage3"] = r.inserted ? stage3_json(r.stage3) : json(nullptr);
    j["qmax_pa"] = json_number(r.qmax_pa);
    j["t_qmax_s"] = json_number(r.t_qmax_s);
    j["amax_mps2"] = json_number(r.amax_mps2);
    j["t_amax_s"] = json_number(r.t_amax_s);
    j["q_separation_pa"] = json_number(r.q_separation_pa);
    // Without tracking, the stored maximum and its time were not measured, so both are null rather
    // than a number that looks like a result.
    j["q_alpha_max_pa_deg"] = r.q_alpha_tracked ? json_number(r.q_alpha_max_pa_deg) : json(nullptr);
    j["t_q_alpha_max_s"] = r.q_alpha_tracked ? json_number(r.t_q_alpha_max_s) : json(nullptr);
    json forces = json::array();
    // Interfaces are numbered from 1 and the arrays are indexed by that number; element 0 is not
    // written.
    for (int i = 1; i <= 4; ++i)
        forces.push_back({{"interface", i}, {"max_force_n", json_number(r.Fmax_n[i])}, {"t_s", json_number(r.tFmax_s[i])}});
    j["interface_forces"] = forces;
    j["liftoff_thrust_n"] = json_number(r.liftoff_thrust_n);
    j["liftoff_accel_mps2"] = json_number(r.liftoff_accel_mps2);
    j["liftoff_mass_kg"] = json_number(r.liftoff_mass_kg);
    if (r.tli_flown)
        j["tli"] = {{"perigee_km", json_number(r.tli_perigee_km)},
                    {"apogee_km", json_number(r.tli_apogee_km)},
                    {"travel_time_days", json_number(r.travel_time_days)},
                    {"propellant_kg", json_number(r.tli_propellant_kg)},
                    {"delta_v_mps", json_number(r.tli_delta_v_mps)}};
    else
        j["tli"] = nullptr;
    json events = json::array();
    for (const MissionEvent& e : r.events) events.push_back({{"t_s", json_number(e.t)}, {"text", std::string(e.text())}});
    j["events"] = events;
    // Only under closed-loop guidance, so that the written law's record keeps its keys.
    if (r.target)
        j["guidance"] = {{"law", "orbit"},
                         {"target_perigee_km", json_number(r.target->perigee_km)},
                         {"target_apogee_km", json_number(r.target->apogee_km)},
                         {"verdict", r.target_reached ? "reached" : r.target_orbit_met ? "not counted" : "unreachable"},
                         {"final_perigee_km", json_number(r.final_perigee_km)},
                         {"final_apogee_km", r.final_apogee_km >= r.final_perigee_km ? json_number(r.final_apogee_km) : json(nullptr)},
                         {"cycles", r.guidance.cycles},
                         {"unconverged_cycles", r.guidance.unconverged},
                         {"first_unconverged_t_s", r.guidance.unconverged > 0 ? json_number(r.guidance.first_unconverged_t) : json(nullptr)},
                         {"first_unconverged_phase", r.guidance.unconverged > 0 ? json(std::string(r.guidance.first_unconverged_phase)) : json(nullptr)}};
    return j;
}

// The object lists all iterations in the order flown, and repeats the best one in full under its
// own key, so that a script need not search for it.
json solve_json(const SolveResult& r, double turn_time_s) {
    json j;
    j["turn_time_s"] = json_number(turn_time_s);
    j["converged"] = r.converged;
    j["verdict"] = r.verdict;
    j["maxa_deg"] = json_number(r.maxa_deg);
    j["iterations"] = r.iterations.size();
    json runs = json::array();
    for (const MissionResult& m : r.iterations) runs.push_back(result_json(m));
    j["runs"] = runs;
    // With no iterations there is no run behind r.best, so it is not written as if it were one.
    j["result"] = r.iterations.empty() ? json(nullptr) : result_json(r.best);
    return j;
}

json sweep_row_json(const SweepRow& row) {
    json o = solve_json(row.solve, row.turn_time_s);
    // Replaces the solve's verdict by the row's. The key already exists, so it keeps its place in
    // the object.
    o["verdict"] = row.verdict;
    return o;
}

// Builds all rows in memory first, then hands them to the overload below, which alone decides the
// shape of the sweep's object.
json sweep_json(const SweepResult& r) {
    json runs = json::array();
    for (const SweepRow& row : r.rows) runs.push_back(sweep_row_json(row));
    return sweep_json(std::move(runs), r);
}

// Takes the rows by value and moves them in, so a caller that made them one by one can give them
// up without a copy. They are not checked against r.
json sweep_json(json runs, const SweepResult& r) {
    json j;
    j["runs"] = std::move(runs);
    // r.best is an index into r.rows, not a turn time, so r must still hold its rows even when
    // their objects were built elsewhere.
    j["best_turn_time_s"] = r.best ? json_number(r.rows[*r.best].turn_time_s) : json(nullptr);
    return j;
}

}  // namespace ascent
