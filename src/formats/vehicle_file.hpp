#pragma once
// The vehicle description file: TOML, each figure with its unit in a
// comment. A file names only the figures it changes; the rest keep the
// values of the vehicle it is read onto. Read once per process, before
// anything is written.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "io/files.hpp"
#include "io/text_out.hpp"
#include "state/vehicle.hpp"

namespace ascent {

// Bounds on what is read: a description is a few kilobytes.
inline constexpr std::size_t max_vehicle_file_bytes = 256 * 1024;
inline constexpr std::size_t max_vehicle_line = 4096;

struct VehicleFile {
    Vehicle vehicle;
    // The [dispersions] table: figure or factor names and their sigmas as
    // fractions, in the order of the file.
    std::vector<std::pair<std::string, double>> sigmas;
};

// Reads `name` onto `base`. A file that cannot fly throws IoError 106 with
// one line naming the file, the line and the key.
VehicleFile read_vehicle_file(Files& files, const std::string& name, const Vehicle& base = nominal_vehicle);

// The same from text, for the tests and the fuzzer; `name` names it in errors.
VehicleFile parse_vehicle_text(const std::string& text, const std::string& name, const Vehicle& base = nominal_vehicle);

// A description given as a mapping rather than as a file's text, as the
// Python module is given one: {table: {key: value}}, its keys in the order
// given, each value a number, a boolean, a text, a mapping or a list.
struct VehicleValue {
    enum class Kind { number, boolean, text, mapping, list };
    Kind kind = Kind::mapping;
    double number = 0;
    bool boolean = false;
    std::string text;
    std::vector<std::string> keys;      // of a mapping, beside its values
    std::vector<VehicleValue> values;   // of a mapping or a list
};

// Reads a mapping onto `base` by the file's rules (unknown keys with
// suggestions, units, bounds); one that cannot fly throws IoError 106 with
// one line naming `name` and the key: "vehicle mapping: core.thrust: ...".
VehicleFile read_vehicle_mapping(const VehicleValue& mapping, const std::string& name, const Vehicle& base = nominal_vehicle);

using Sigmas = std::vector<std::pair<std::string, double>>;

// The whole description of `v`, which reads back as `v` bit for bit, and
// `sigmas`, when there are any, as its [dispersions] table, which reads
// back as the same sigmas. `title` is the first comment line.
void write_vehicle_file(TextOut& out, const Vehicle& v, const std::string& title, const Sigmas& sigmas = {});

// The same as written to the file `name`, once it has been read back as the
// program would read it: a vehicle it would refuse (a figure derived beyond
// its bounds) throws that IoError 106, saying it is not written, and nothing
// reaches `out`.
void write_vehicle_file_read_back(TextOut& out, const Vehicle& v, const std::string& title, const std::string& name);

// The vehicle file's [dispersions] as NAME=VALUE put before the --sigma
// given, which are applied after them and so win.
void file_sigmas_first(std::vector<std::string>& sigmas, const Sigmas& file);

// sigma_error, an unknown name met with the nearest known one when there
// is one near.
std::string sigma_fault(const std::string& text);

}  // namespace ascent
