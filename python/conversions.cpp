/*
 * Turns engine values into Python ones: bytes into str, a JSON document into nested lists and
 * dicts by recursion, and a trajectory column into a NumPy array over the engine's memory. Python
 * objects are made throughout, so the caller must hold the interpreter lock.
 */
#include "conversions.hpp"

namespace ascent::python {

py::str text(std::string_view s) {
    return py::reinterpret_steal<py::str>(PyUnicode_DecodeUTF8(s.data(), static_cast<py::ssize_t>(s.size()), "replace"));
}

py::object to_python(const nlohmann::ordered_json& j) {
    using t = nlohmann::ordered_json::value_t;
    switch (j.type()) {
        case t::boolean:
            return py::bool_(j.get<bool>());
        case t::number_integer:
            return py::int_(j.get<std::int64_t>());
        // Kept apart from the signed case so that a number above 2^63 - 1 stays exact.
        case t::number_unsigned:
            return py::int_(j.get<std::uint64_t>());
        case t::number_float:
            return py::float_(j.get<double>());
        case t::string:
            return text(j.get_ref<const std::string&>());
        case t::array: {
            py::list list(j.size());
            std::size_t i = 0;
            for (const auto& e : j) list[i++] = to_python(e);
            return list;
        }
        case t::object: {
            py::dict dict;
            for (const auto& [key, value] : j.items()) dict[text(key)] = to_python(value);
            return dict;
        }
        default:
            return py::none();
    }
}

py::array_t<double> take_column(const Trajectory& t, std::size_t k) {
    // A heap copy of the shared pointer, deleted by the capsule when NumPy drops the array: the
    // array may thus outlive the Trajectory.
    auto* held = new std::shared_ptr<double[]>(t.numbers());
    py::capsule owner(held, [](void* p) { delete static_cast<std::shared_ptr<double[]>*>(p); });
    return py::array_t<double>({t.size()}, {sizeof(double)}, t.number(k), owner);
}

}  // namespace ascent::python
