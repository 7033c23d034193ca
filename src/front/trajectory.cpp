#include "front/trajectory.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "environment/atmosphere.hpp"
#include "front/result_json.hpp"
#include "io/csv.hpp"
#include "io/shortest.hpp"

namespace ascent {

namespace {

constexpr std::size_t none = static_cast<std::size_t>(-1);
constexpr double unset = std::numeric_limits<double>::quiet_NaN();

// The text of each column's last number: a figure that holds from row to
// row (the thrust and flow of a burn, a zero pitch rate, the angle of
// attack) is copied, not converted again. About a fifth of a run's numbers.
template <std::size_t N>
class RepeatedNumbers {
public:
    // The text of x in column c, made by `convert(x, buffer)` when the
    // column's last number had other bits.
    template <class Convert>
    std::string_view text(std::size_t c, double x, Convert convert) {
        const auto b = std::bit_cast<std::uint64_t>(x);
        if (!(known_[c] && bits_[c] == b)) {
            known_[c] = true;
            bits_[c] = b;
            size_[c] = static_cast<std::uint8_t>(convert(x, text_[c]) - text_[c]);
        }
        return {text_[c], size_[c]};
    }

private:
    bool known_[N] = {};
    std::uint64_t bits_[N] = {};
    char text_[N][64];
    std::uint8_t size_[N] = {};
};

// A number as the JSON documents of the program have it: the library's own
// shortest round-trip text, null for what JSON cannot hold.
char* json_number_chars(double x, char* p) {
    if (!std::isfinite(x)) return std::copy_n("null", 4, p);
    return nlohmann::detail::to_chars(p, p + 64, x);
}

void json_number_text(TextOut& out, double x) {
    char text[64];
    out.text(std::string_view(text, static_cast<std::size_t>(json_number_chars(x, text) - text)));
}

}  // namespace

// Names carry their unit, as in the result records; m0+Me is mass_kg.
const std::array<const char*, Trajectory::number_count + 3> Trajectory::columns = {
    "t_s",     "kind",     "phase",    "vx_mps",    "h0_m",      "vy_mps",    "r0_m",  "phi_deg",
    "m0_kg",   "mf_kgps",  "F_n",      "dV_mps",    "a_mps2",    "vi_mps",    "alpha_deg", "beta_deg",
    "theta_deg", "Pq_pa",  "mach",     "mass_kg",   "hp_m",      "ha_m",      "event"};

// A mission with the injection has about 2000 rows: no allocation while flying.
Trajectory::Trajectory() : numbers_(new double[number_count * capacity_]) { event_row_.reserve(64); }

void Trajectory::grow() {
    std::shared_ptr<double[]> more(new double[number_count * 2 * capacity_]);
    for (std::size_t k = 0; k < number_count; ++k)
        std::copy(number(k), number(k) + size_, more.get() + k * 2 * capacity_);
    numbers_ = std::move(more);
    capacity_ *= 2;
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
    if (size_ == 0) {
        kind_.reserve(capacity_);
        phase_.reserve(capacity_);
    }
    if (size_ == capacity_) grow();
    kind_.push_back(f.kind);
    phase_.push_back(s.phase);
    double* column = numbers_.get() + size_++;
    for (double x : {s.t, s.vx, s.h0, s.vy, s.r0, degrees(s.phi), s.m0, s.mf, s.F, s.dV, f.a, f.vi, degrees(f.alpha),
                     degrees(f.beta), degrees(f.theta), f.Pq, std::sqrt(vxa * vxa + s.vy * s.vy) / sound_speed, s.m0 + s.Me,
                     pad ? unset : s.hp, pad ? unset : s.ha}) {
        *column = x;
        column += capacity_;
    }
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
    RepeatedNumbers<number_count> numbers;
    auto shortest = [](double x, char* p) { return std::isfinite(x) ? shortest_chars(p, x) : p; };
    for (std::size_t i = 0; i < size(); ++i) {
        csv.plain(numbers.text(0, number(0)[i], shortest)).field(kind_name(kind_[i])).field(phase_[i]);
        for (std::size_t k = 1; k < number_count; ++k) csv.plain(numbers.text(k, number(k)[i], shortest));
        csv.field(events[i]);
        csv.end_row();
    }
}

void Trajectory::write_json(TextOut& out, const MissionResult* result) const {
    // Written as it goes, byte for byte the document the library would dump:
    // the rows are most of a run's bytes, and a document of them costs ten
    // times their writing. Kinds and phases are plain words, never escaped.
    // The keys with their quotes, colon and the comma before them, made once.
    std::string keys[number_count];
    for (std::size_t k = 1; k < number_count; ++k) keys[k] = std::string(",\"") + columns[k + 2] + "\":";
    RepeatedNumbers<number_count> numbers;
    out.text("{\"rows\":[");
    for (std::size_t i = 0; i < size(); ++i) {
        out.text(i == 0 ? "{\"t_s\":" : ",{\"t_s\":");
        out.text(numbers.text(0, number(0)[i], json_number_chars));
        out.text(",\"kind\":\"").text(kind_name(kind_[i])).text("\",\"phase\":\"").text(phase_[i]).byte('"');
        for (std::size_t k = 1; k < number_count; ++k) out.text(keys[k]).text(numbers.text(k, number(k)[i], json_number_chars));
        out.byte('}');
    }
    out.text("],\"events\":[");
    for (std::size_t i = 0; i < events_.size(); ++i) {
        out.text(i == 0 ? "{\"t_s\":" : ",{\"t_s\":");
        json_number_text(out, events_[i].t);
        out.text(",\"text\":").text(nlohmann::ordered_json(events_[i].text).dump()).text(",\"after_row\":");
        if (event_row_[i] == none) out.text("null"); else out.text(std::to_string(event_row_[i]));
        out.byte('}');
    }
    out.text("],\"result\":").text(result != nullptr ? result_json(*result).dump() : "null").byte('}');
}

}  // namespace ascent
