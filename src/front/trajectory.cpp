#include "front/trajectory.hpp"

#include <cmath>
#include <limits>

#include "environment/atmosphere.hpp"
#include "front/result_json.hpp"
#include "io/csv.hpp"

namespace ascent {

namespace {

constexpr std::size_t none = static_cast<std::size_t>(-1);
constexpr double unset = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// Names carry their unit, as in the result records; m0+Me is mass_kg.
const std::array<const char*, Trajectory::number_count + 3> Trajectory::columns = {
    "t_s",     "kind",     "phase",    "vx_mps",    "h0_m",      "vy_mps",    "r0_m",  "phi_deg",
    "m0_kg",   "mf_kgps",  "F_n",      "dV_mps",    "a_mps2",    "vi_mps",    "alpha_deg", "beta_deg",
    "theta_deg", "Pq_pa",  "mach",     "mass_kg",   "hp_m",      "ha_m",      "event"};

Trajectory::Trajectory() {
    // A mission with the injection has about 2000 rows: no allocation while flying.
    for (std::vector<double>& c : numbers_) c.reserve(4096);
    kind_.reserve(4096);
    phase_.reserve(4096);
    event_row_.reserve(64);
}

void Trajectory::take_events(const FlightState& s) {
    while (event_row_.size() < s.events.size()) event_row_.push_back(size() == 0 ? none : size() - 1);
}

void Trajectory::row(const FlightState& s, const RowFigures& f) {
    take_events(s);
    const double r = s.h0 + Re;
    const double vxa = s.vx - r * s.Vr / Re;
    double pressure, density, sound_speed;
    atmosphere(*s.air, s.h0, pressure, density, sound_speed);
    const bool pad = f.kind == StepKind::pad;
    kind_.push_back(f.kind);
    phase_.push_back(s.phase);
    std::size_t k = 0;
    for (double x : {s.t, s.vx, s.h0, s.vy, s.r0, degrees(s.phi), s.m0, s.mf, s.F, s.dV, f.a, f.vi, degrees(f.alpha),
                     degrees(f.beta), degrees(f.theta), f.Pq, std::sqrt(vxa * vxa + s.vy * s.vy) / sound_speed, s.m0 + s.Me,
                     pad ? unset : s.hp, pad ? unset : s.ha})
        numbers_[k++].push_back(x);
}

void Trajectory::finish(const FlightState& s) {
    take_events(s);
    events_ = s.events;
}

std::vector<std::string> Trajectory::event_cells() const {
    std::vector<std::string> cells(size());
    // Events before the first row (none in a real run) go with it.
    for (std::size_t e = 0; e < events_.size() && !cells.empty(); ++e) {
        std::string& cell = cells[event_row_[e] == none ? 0 : event_row_[e]];
        cell.append(cell.empty() ? "" : "; ").append(events_[e].text);
    }
    return cells;
}

void Trajectory::write_csv(TextOut& out) const {
    CsvWriter csv(out);
    for (const char* c : columns) csv.field(c);
    csv.end_row();
    const std::vector<std::string> events = event_cells();
    for (std::size_t i = 0; i < size(); ++i) {
        csv.number(numbers_[0][i]).field(kind_name(kind_[i])).field(phase_[i]);
        for (std::size_t k = 1; k < number_count; ++k) {
            const double x = numbers_[k][i];
            std::isfinite(x) ? csv.number(x) : csv.empty();
        }
        csv.field(events[i]);
        csv.end_row();
    }
}

nlohmann::ordered_json Trajectory::json(const MissionResult* result) const {
    using json = nlohmann::ordered_json;
    const auto number = json_number;
    json rows = json::array();
    for (std::size_t i = 0; i < size(); ++i) {
        json o;
        o["t_s"] = number(numbers_[0][i]);
        o["kind"] = kind_name(kind_[i]);
        o["phase"] = phase_[i];
        for (std::size_t k = 1; k < number_count; ++k) o[columns[k + 2]] = number(numbers_[k][i]);
        rows.push_back(std::move(o));
    }
    json events = json::array();
    for (std::size_t i = 0; i < events_.size(); ++i)
        events.push_back({{"t_s", number(events_[i].t)},
                          {"text", events_[i].text},
                          {"after_row", event_row_[i] == none ? json(nullptr) : json(event_row_[i])}});
    json j;
    j["rows"] = std::move(rows);
    j["events"] = std::move(events);
    j["result"] = result != nullptr ? result_json(*result) : json(nullptr);
    return j;
}

}  // namespace ascent
