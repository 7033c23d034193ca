/*
 * Lets the engine read inputs held in memory as if they were files, and opens the CSV outputs. A
 * profile given as an array is written out as text and kept under a reserved name; open looks for
 * that name first, then among the served texts, and last on the disk.
 */
#include "files.hpp"

#include <pybind11/numpy.h>

#include "arguments.hpp"

namespace ascent::python {

std::unique_ptr<Source> HostFiles::open(const std::string& name) {
    if (array_ && name == array_name) return std::make_unique<StringSource>(*array_);
    if (const auto it = served_.find(name); it != served_.end()) return std::make_unique<StringSource>(it->second);
    return disk_.open(name);
}

std::string HostFiles::read_all(const std::string& name) {
    const std::unique_ptr<Source> in = open(name);
    std::string text;
    char buffer[1 << 16];
    for (std::size_t n; (n = in->read(buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    in->close();
    return text;
}

std::string HostFiles::profile(const py::object& value) {
    if (value.is_none()) return "s1.dat";
    if (py::isinstance<py::str>(value) || py::hasattr(value, "__fspath__")) return path_arg("profile", value);
    py::array_t<double, py::array::c_style | py::array::forcecast> a;
    try {
        // Forced to contiguous rows of doubles, which the flat indexing below relies on. A value
        // NumPy cannot convert leaves the array empty and is refused below.
        a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(value);
    } catch (py::error_already_set&) {
    }
    if (!a || a.ndim() != 2 || a.shape(1) != 2)
        refuse("profile", "expected a path or an N x 2 array of time (s) and vacuum thrust (N), got " +
                              py::repr(value).cast<std::string>().substr(0, 80));
    std::string text;
    const double* x = a.data();
    // Row i is x[2i] and x[2i + 1], written as one line: time, a space, thrust.
    for (py::ssize_t i = 0; i < a.shape(0); ++i) text.append(shortest(x[2 * i])).append(" ").append(shortest(x[2 * i + 1])).append("\n");
    array_ = std::move(text);
    return array_name;
}

std::unique_ptr<TextOut> open_csv(Files& files, const std::string& name, const std::string& profile,
                                  const std::string& vehicle_file, bool streamed) {
    if (name.empty()) return nullptr;
    // Checked before the output is created, since creating it under an input's name could destroy
    // that input.
    refuse_own_file(files, name, profile, vehicle_file);
    return std::make_unique<TextOut>(streamed ? files.create(name) : files.create_whole(name));
}

}  // namespace ascent::python
