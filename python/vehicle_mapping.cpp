#include "vehicle_mapping.hpp"

#include <cmath>

#include "arguments.hpp"
#include "conversions.hpp"

namespace ascent::python {

namespace {

// What read_vehicle_mapping calls a mapping in its faults.
constexpr const char* vehicle_mapping_name = "vehicle mapping";

// A fault of a mapping's content is the reader's kind of fault, a value of
// a vehicle file that cannot fly (106), naming the key.
[[noreturn]] void mapping_fault(const std::string& where, const std::string& why) {
    throw IoError(invalid_numeric_format,
                  std::string("Invalid ") + vehicle_mapping_name + ": " + (where.empty() ? "" : where + ": ") + why);
}

// A vehicle file nests tables in tables at most this deep (drag.segments'
// tables are the third level); a mapping deeper than this, or one that
// holds itself, is refused by the path of its keys.
constexpr int max_mapping_depth = 8;

// A value of the mapping as the file's parser gives it; a number that is
// not finite goes to the reader, which refuses it in the file's words.
VehicleValue mapping_value(const py::handle& v, const std::string& where, int depth) {
    if (depth > max_mapping_depth) mapping_fault(where, "nested more than " + std::to_string(max_mapping_depth) + " deep");
    VehicleValue x;
    if (is_truth_value(v)) {
        x.kind = VehicleValue::Kind::boolean;
        x.boolean = PyObject_IsTrue(v.ptr()) == 1;
    } else if (is_real(v)) {
        x.kind = VehicleValue::Kind::number;
        x.number = mapping_number(where, v, mapping_fault);
    } else if (py::isinstance<py::str>(v)) {
        x.kind = VehicleValue::Kind::text;
        x.text = v.cast<std::string>();
    } else if (is_mapping(v)) {
        x.kind = VehicleValue::Kind::mapping;
        for (auto& [key, value] : mapping_items(where, v, mapping_fault)) {
            x.values.push_back(mapping_value(value, where.empty() ? key : where + "." + key, depth + 1));
            x.keys.push_back(std::move(key));
        }
    } else if (py::isinstance<py::sequence>(v)) {
        x.kind = VehicleValue::Kind::list;
        std::size_t i = 0;
        for (const py::handle e : v) x.values.push_back(mapping_value(e, where + "[" + std::to_string(i++) + "]", depth + 1));
    } else {
        mapping_fault(where, "expected a number, a text, a table or a list, got " + shown(v));
    }
    return x;
}

}  // namespace

void vehicle_arg(const py::object& value, Files& files, VehicleFile& vehicle) {
    if (value.is_none()) return;
    if (py::isinstance<py::str>(value) || py::hasattr(value, "__fspath__")) {
        vehicle = read_vehicle_file(files, path_arg("vehicle", value));
        return;
    }
    if (!is_mapping(value)) refuse("vehicle", "expected a path or a mapping like ascent.vehicle(), got " + shown(value));
    vehicle = read_vehicle_mapping(mapping_value(value, "", 0), vehicle_mapping_name);
}

std::string vehicle_path(const py::object& value) {
    if (py::isinstance<py::str>(value) || py::hasattr(value, "__fspath__")) return path_arg("vehicle", value);
    return {};
}

py::dict vehicle_mapping(const VehicleFile& f) {
    const Vehicle& v = f.vehicle;
    py::dict d;
    // Every figure; of those no study moves (the CPS reserve, the limits)
    // only what the vehicle sets, as its file has them.
    for (const VehicleFigure& figure : figure_table) {
        const double x = figure.of(v);
        if (!figure.given_in(v)) continue;
        const py::str table(figure.table);
        if (!d.contains(table)) d[table] = py::dict();
        d[table][py::str(figure.key)] = x;
    }
    // The events' method only when not the written one, as the file writes it.
    if (v.events != EventMethod::written) d["plan"]["events"] = event_method_name(v.events);
    py::list segments;
    for (std::size_t i = 0; i < v.drag_segments; ++i) {
        const DragSegment& s = v.drag[i];
        py::dict seg;
        seg["from"] = s.from;
        if (i + 1 < v.drag_segments) seg["to"] = s.to;
        seg["cd"] = s.cd;
        seg["drop"] = s.drop;
        seg["per"] = s.per;
        segments.append(seg);
    }
    if (!d.contains("drag")) d["drag"] = py::dict();
    d["drag"]["segments"] = segments;
    // The wind only when the vehicle has one, as the file writes it.
    if (v.has_wind()) {
        py::list profile;
        for (std::size_t i = 0; i < v.wind_points; ++i) {
            py::list point;
            point.append(v.wind[i].altitude);
            point.append(v.wind[i].speed);
            profile.append(point);
        }
        py::dict wind;
        wind["profile"] = profile;
        d["wind"] = wind;
    }
    if (!f.sigmas.empty()) {
        py::dict sigmas;
        for (const auto& [name, sigma] : f.sigmas) sigmas[text(name)] = sigma;
        d["dispersions"] = sigmas;
    }
    return d;
}

}  // namespace ascent::python
