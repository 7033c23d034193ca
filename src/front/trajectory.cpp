#include "front/trajectory.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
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

// Names carry their unit, as in the result records; m0+Me is mass_kg.
constexpr const char* columns[] = {"t_s",     "kind",     "phase",    "vx_mps",    "h0_m",      "vy_mps",
                                   "r0_m",    "phi_deg",  "m0_kg",    "mf_kgps",   "F_n",       "dV_mps",
                                   "a_mps2",  "vi_mps",   "alpha_deg", "beta_deg", "theta_deg", "Pq_pa",
                                   "mach",    "mass_kg",  "hp_m",     "ha_m"};

template <class Row, class Put>
void each_number(const Row& r, Put put) {
    for (double x : {r.vx, r.h0, r.vy, r.r0, r.phi, r.m0, r.mf, r.F, r.dV, r.a, r.vi, r.alpha, r.beta, r.theta, r.Pq,
                     r.mach, r.mass, r.hp, r.ha})
        put(x);
}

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

constexpr std::size_t column_count = std::size(columns);

}  // namespace

Trajectory::Trajectory() {
    // A mission with the injection has about 2000 rows: no allocation while flying.
    rows_.reserve(4096);
    event_row_.reserve(64);
}

void Trajectory::take_events(const FlightState& s) {
    while (event_row_.size() < s.events.size()) event_row_.push_back(rows_.empty() ? none : rows_.size() - 1);
}

void Trajectory::row(const FlightState& s, const RowFigures& f) {
    take_events(s);
    const double r = s.h0 + Re;
    const double vxa = s.vx - r * s.Vr / Re;
    double pressure, density, sound_speed;
    atmosphere(*s.air, s.h0, pressure, density, sound_speed);
    const bool pad = f.kind == StepKind::pad;
    rows_.push_back({f.kind, s.phase, s.t, s.vx, s.h0, s.vy, s.r0, degrees(s.phi), s.m0, s.mf, s.F, s.dV, f.a, f.vi,
                     degrees(f.alpha), degrees(f.beta), degrees(f.theta), f.Pq, std::sqrt(vxa * vxa + s.vy * s.vy) / sound_speed,
                     s.m0 + s.Me, pad ? unset : s.hp, pad ? unset : s.ha});
}

void Trajectory::finish(const FlightState& s) {
    take_events(s);
    events_ = s.events;
}

void Trajectory::write_csv(TextOut& out) const {
    CsvWriter csv(out);
    for (const char* c : columns) csv.field(c);
    csv.field("event");
    csv.end_row();
    std::size_t e = 0;
    // Events before the first row (none in a real run) go with it.
    std::string texts;
    RepeatedNumbers<column_count> numbers;
    auto shortest = [](double x, char* p) { return std::isfinite(x) ? shortest_chars(p, x) : p; };
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Row& r = rows_[i];
        csv.plain(numbers.text(0, r.t, shortest)).field(kind_name(r.kind)).field(r.phase);
        std::size_t c = 3;
        each_number(r, [&](double x) { csv.plain(numbers.text(c++, x, shortest)); });
        texts.clear();
        for (; e < events_.size() && (event_row_[e] == none || event_row_[e] <= i); ++e)
            texts.append(texts.empty() ? "" : "; ").append(events_[e].text);
        csv.field(texts);
        csv.end_row();
    }
}

namespace {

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

void Trajectory::write_json(TextOut& out, const MissionResult* result) const {
    // Written as it goes, byte for byte the document the library would dump:
    // the rows are most of a run's bytes, and a document of them costs ten
    // times their writing. Kinds and phases are plain words, never escaped.
    // The keys with their quotes, colon and the comma before them, made once.
    std::string keys[column_count];
    for (std::size_t c = 3; c < column_count; ++c) keys[c] = std::string(",\"") + columns[c] + "\":";
    RepeatedNumbers<column_count> numbers;
    out.text("{\"rows\":[");
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Row& r = rows_[i];
        out.text(i == 0 ? "{\"t_s\":" : ",{\"t_s\":");
        out.text(numbers.text(0, r.t, json_number_chars));
        out.text(",\"kind\":\"").text(kind_name(r.kind)).text("\",\"phase\":\"").text(r.phase).byte('"');
        std::size_t c = 3;
        each_number(r, [&](double x) {
            out.text(keys[c]).text(numbers.text(c, x, json_number_chars));
            ++c;
        });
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
