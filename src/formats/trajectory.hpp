#pragma once
// The trajectory of one run for other programs: every table row at full
// precision with its kind and phase, the events between the rows and the
// result record, written as CSV or JSON when the run is over. Kept as
// columns, so that a host such as the Python module takes each one whole.

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "integrator/reports.hpp"
#include "io/files.hpp"
#include "io/text_out.hpp"
#include "phases/mission.hpp"

namespace ascent {

class Trajectory : public MissionReports {
public:
    // The CSV's columns: t_s, kind, phase, then the numbers, then event.
    static constexpr std::size_t number_count = 22;  // t_s and the numbers after phase
    static const std::array<const char*, number_count + 3> columns;
    // Before event, of a vehicle whose thrust may turn slower than its laws
    // ask or burn below full (Vehicle::limits_attitude_or_throttles).
    static constexpr std::size_t thrust_count = 2;
    static const std::array<const char*, thrust_count> thrust_columns;

    Trajectory();
    void row(const FlightState& s, const RowFigures& f) override;
    void event(const FlightState& s, EventKind e, double figure) override;

    // A header row, then a row per table row; the texts of the events that
    // follow a row are in its last column, joined by "; ".
    void write_csv(TextOut& out) const;
    // {"rows": [...], "events": [...], "result": ...} on one line, without its
    // end; no result when null.
    void write_json(TextOut& out, const MissionResult* result) const;

    std::size_t size() const { return size_; }
    // The number columns this trajectory has: number_count, and the
    // thrust's after them when its first row's vehicle asks for them.
    std::size_t numbers_kept() const { return number_count + (thrust_ ? thrust_count : 0); }
    // The name of number column k.
    static const char* number_name(std::size_t k) {
        return k == 0 ? columns[0] : k < number_count ? columns[k + 2] : thrust_columns[k - number_count];
    }
    // Number column k, size() values: 0 is t_s, 1 to 21 the columns after
    // phase, then the thrust's; a figure that is not set (the orbit on the
    // pad) is NaN, an empty CSV field.
    const double* number(std::size_t k) const { return numbers_.get() + k * capacity_; }
    // The one block the number columns are kept in, column k from
    // k * capacity(), for a host that keeps them beyond the trajectory.
    const std::shared_ptr<double[]>& numbers() const { return numbers_; }
    std::size_t capacity() const { return capacity_; }
    StepKind kind(std::size_t i) const { return kind_[i]; }
    const char* phase(std::size_t i) const { return phase_[i]; }
    // The event column of each row.
    std::vector<std::string> event_cells() const;

private:
    void grow();

    // One block rather than a vector a column: as large as a mission needs,
    // it is mapped as it is written, and a run that keeps no trajectory
    // touches none of it.
    static constexpr std::size_t max_numbers = number_count + thrust_count;
    std::size_t capacity_ = 4096, size_ = 0;
    bool thrust_ = false;  // the thrust's columns are kept
    std::shared_ptr<double[]> numbers_;
    std::vector<StepKind> kind_;
    std::vector<const char*> phase_;
    std::vector<MissionEvent> events_;
    std::vector<std::size_t> event_row_;  // the row each event follows; npos before the first
};

// The files a trajectory is written to, fly's --csv and --trajectory-json:
// created before the flight, so that a bad name is reported before anything
// is flown, and there whole or not at all.
struct TrajectoryFiles {
    std::unique_ptr<TextOut> csv, json;

    // Refuses a name of `names` (the empty ones aside) that is the program's
    // own, the vehicle file, or one named before it, before any file of the
    // run is created or truncated; the first name is checked only against
    // the others.
    static void check(Files& files, const std::vector<std::string>& names, const std::string& profile,
                      const std::string& vehicle_file);
    // Creates the files of the names that are not empty.
    TrajectoryFiles(Files& files, const std::string& csv_name, const std::string& json_name);
    bool wanted() const { return csv || json; }
    // The CSV only of a whole run (r not null); the JSON in any case, its
    // result null when r is.
    void write(const Trajectory& t, const MissionResult* r);
};

}  // namespace ascent
