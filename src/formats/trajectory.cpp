#include "formats/trajectory.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "environment/atmosphere.hpp"
#include "environment/wind.hpp"
#include "formats/json_number.hpp"
#include "formats/result_json.hpp"
#include "formats/session.hpp"
#include "io/failure.hpp"
#include "io/csv.hpp"
#include "io/shortest.hpp"

namespace ascent {

namespace {

constexpr std::size_t none = static_cast<std::size_t>(-1);
constexpr double unset = std::numeric_limits<double>::quiet_NaN();

// A piece of a row with room behind it, copied whole: a fixed-size copy
// beats a call to memcpy for the few bytes of a key or a number.
struct Piece {
    static constexpr std::size_t room = 32;
    char bytes[room] = {};
    std::size_t size = 0;

    Piece() = default;
    explicit Piece(std::string_view s) : size(s.size()) {
        if (size > room) throw std::length_error("a piece of a JSON row is longer than its room");
        s.copy(bytes, room);
    }
};

// Copies `size` bytes at `from`, which has `Piece::room` readable.
char* put(char* p, const char* from, std::size_t size) {
    std::memcpy(p, from, Piece::room);
    return p + size;
}

char* put(char* p, const Piece& s) { return put(p, s.bytes, s.size); }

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
        refresh(c, x, convert);
        return {text_[c], size_[c]};
    }

    // The same text put at p, a piece's room copied; returns its end.
    template <class Convert>
    char* put(char* p, std::size_t c, double x, Convert convert) {
        refresh(c, x, convert);
        return ascent::put(p, text_[c], size_[c]);
    }

private:
    template <class Convert>
    void refresh(std::size_t c, double x, Convert convert) {
        const auto b = std::bit_cast<std::uint64_t>(x);
        if (!(known_[c] && bits_[c] == b)) {
            known_[c] = true;
            bits_[c] = b;
            size_[c] = static_cast<std::uint8_t>(convert(x, text_[c]) - text_[c]);
        }
    }

    bool known_[N] = {};
    std::uint64_t bits_[N] = {};
    char text_[N][64] = {};
    std::uint8_t size_[N] = {};
};

// A number as the JSON documents of the program have it: the library's own
// text, null for what JSON cannot hold.
char* json_number_chars(double x, char* p) {
    if (!std::isfinite(x)) return std::copy_n("null", 4, p);
    return json_number(p, x);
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
    "theta_deg", "Pq_pa",  "mach",     "mass_kg",   "hp_m",      "ha_m",      "alpha_air_deg", "q_alpha_pa_deg",
    "event"};
const std::array<const char*, Trajectory::thrust_count> Trajectory::thrust_columns = {"throttle", "attitude_deg"};

// A mission with the injection has about 2000 rows: no allocation while flying.
Trajectory::Trajectory() : numbers_(new double[max_numbers * capacity_]) { event_row_.reserve(64); }

void Trajectory::grow() {
    std::shared_ptr<double[]> more(new double[max_numbers * 2 * capacity_]);
    for (std::size_t k = 0; k < numbers_kept(); ++k)
        std::copy(number(k), number(k) + size_, more.get() + k * 2 * capacity_);
    numbers_ = std::move(more);
    capacity_ *= 2;
}

void Trajectory::event(const FlightState& s, EventKind e, double) {
    events_.push_back({e, s.t});
    event_row_.push_back(size() == 0 ? none : size() - 1);
}

void Trajectory::row(const FlightState& s, const RowFigures& f) {
    const double r = s.h0 + Re;
    const double vxa = air_vx(*s.vehicle, s.vx, r, s.Vr, s.h0);
    double pressure, density, sound_speed;
    atmosphere(*s.air, s.h0, pressure, density, sound_speed);
    const bool pad = f.kind == StepKind::pad;
    if (size_ == 0) {
        kind_.reserve(capacity_);
        phase_.reserve(capacity_);
        thrust_ = s.vehicle->limits_attitude_or_throttles();
    }
    if (size_ == capacity_) grow();
    kind_.push_back(f.kind);
    phase_.push_back(s.phase);
    double* column = numbers_.get() + size_++;
    for (double x : {s.t, s.vx, s.h0, s.vy, s.r0, degrees(s.phi), s.m0, s.mf, s.F, s.dV, f.a, f.vi, degrees(f.alpha),
                     degrees(f.beta), degrees(f.theta), f.Pq, std::sqrt(vxa * vxa + s.vy * s.vy) / sound_speed, s.m0 + s.Me,
                     pad ? unset : s.hp, pad ? unset : s.ha, degrees(f.alpha_air), f.Pq * std::fabs(degrees(f.alpha_air))}) {
        *column = x;
        column += capacity_;
    }
    if (!thrust_) return;
    column[0] = s.throttle;
    column[capacity_] = degrees(f.elevation);
}

std::vector<std::string> Trajectory::event_cells() const {
    std::vector<std::string> cells(size());
    // Events before the first row (none in a real run) go with it.
    for (std::size_t e = 0; e < events_.size() && !cells.empty(); ++e) {
        std::string& cell = cells[event_row_[e] == none ? 0 : event_row_[e]];
        cell.append(cell.empty() ? "" : "; ").append(events_[e].text());
    }
    return cells;
}

void Trajectory::write_csv(TextOut& out) const {
    CsvWriter csv(out);
    const std::size_t n = numbers_kept();
    for (std::size_t c = 0; c < columns.size() - 1; ++c) csv.field(columns[c]);
    for (std::size_t k = number_count; k < n; ++k) csv.field(number_name(k));
    csv.field(columns.back());
    csv.end_row();
    const std::vector<std::string> events = event_cells();
    RepeatedNumbers<max_numbers> numbers;
    auto shortest = [](double x, char* p) { return std::isfinite(x) ? shortest_chars(p, x) : p; };
    for (std::size_t i = 0; i < size(); ++i) {
        csv.plain(numbers.text(0, number(0)[i], shortest)).field(kind_name(kind_[i])).field(phase_[i]);
        for (std::size_t k = 1; k < n; ++k) csv.plain(numbers.text(k, number(k)[i], shortest));
        csv.field(events[i]);
        csv.end_row();
    }
}

void Trajectory::write_json(TextOut& out, const MissionResult* result) const {
    // Written as it goes, byte for byte the document the library would dump:
    // the rows are most of a run's bytes, and a document of them costs ten
    // times their writing. Kinds and phases are plain words, never escaped.
    // The keys with their quotes, colon and the comma before them, made once.
    const std::size_t n = numbers_kept();
    Piece keys[max_numbers];
    for (std::size_t k = 1; k < n; ++k) keys[k] = Piece(std::string(",\"") + number_name(k) + "\":");
    const Piece first_row("{\"t_s\":"), next_row(",{\"t_s\":"), kind(",\"kind\":\""), phase("\",\"phase\":\"");
    const Piece kinds[] = {Piece(kind_name(StepKind::pad)), Piece(kind_name(StepKind::whole)),
                           Piece(kind_name(StepKind::partial)), Piece(kind_name(StepKind::back))};
    // The phase of the rows before, and its text.
    const char* phase_of = nullptr;
    Piece phase_name;
    RepeatedNumbers<max_numbers> numbers;
    // A row is laid out whole and written at once: at most two pieces a
    // number and a piece of room for the last copy.
    char row[(2 * max_numbers + 6) * Piece::room];
    out.text("{\"rows\":[");
    for (std::size_t i = 0; i < size(); ++i) {
        if (phase_[i] != phase_of) {
            phase_of = phase_[i];
            phase_name = Piece(phase_of);
        }
        char* p = put(row, i == 0 ? first_row : next_row);
        p = numbers.put(p, 0, number(0)[i], json_number_chars);
        p = put(p, kind);
        p = put(p, kinds[static_cast<std::size_t>(kind_[i])]);
        p = put(p, phase);
        p = put(p, phase_name);
        *p++ = '"';
        for (std::size_t k = 1; k < n; ++k) {
            p = put(p, keys[k]);
            p = numbers.put(p, k, number(k)[i], json_number_chars);
        }
        *p++ = '}';
        out.text(std::string_view(row, static_cast<std::size_t>(p - row)));
    }
    out.text("],\"events\":[");
    for (std::size_t i = 0; i < events_.size(); ++i) {
        out.text(i == 0 ? "{\"t_s\":" : ",{\"t_s\":");
        json_number_text(out, events_[i].t);
        out.text(",\"text\":").text(nlohmann::ordered_json(std::string(events_[i].text())).dump()).text(",\"after_row\":");
        if (event_row_[i] == none) out.text("null"); else out.text(std::to_string(event_row_[i]));
        out.byte('}');
    }
    out.text("],\"result\":").text(result != nullptr ? result_json(*result).dump() : "null").byte('}');
}

void TrajectoryFiles::check(Files& files, const std::vector<std::string>& names, const std::string& profile,
                            const std::string& vehicle_file) {
    for (std::size_t i = 1; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (name.empty()) continue;
        refuse_own_file(files, name, profile, vehicle_file);
        for (std::size_t k = 0; k < i; ++k)
            if (!names[k].empty() && files.same_file(name, names[k]))
                throw IoError(access_denied, "File access denied: " + name + " is written already as " + names[k]);
    }
}

TrajectoryFiles::TrajectoryFiles(Files& files, const std::string& csv_name, const std::string& json_name) {
    if (!csv_name.empty()) csv = std::make_unique<TextOut>(files.create_whole(csv_name));
    if (!json_name.empty()) json = std::make_unique<TextOut>(files.create_whole(json_name));
}

void TrajectoryFiles::write(const Trajectory& t, const MissionResult* r) {
    if (csv && r != nullptr) {
        t.write_csv(*csv);
        csv->close();
    }
    if (json) {
        t.write_json(*json, r);
        json->end_line();
        json->close();
    }
}

}  // namespace ascent
