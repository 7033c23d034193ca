/*
 * Sends a study to the Python cluster driver or back to its caller, by client=.
 */
#include "cluster.hpp"

namespace ascent::python {

std::optional<py::object> on_cluster(const char* function, const py::args& args, const py::kwargs& kwargs) {
    if (kwargs.contains("client") && !kwargs["client"].is_none())
        return py::module_::import("ascent._cluster").attr(function)(*args, **kwargs);
    return std::nullopt;
}

void without_cluster(Arguments& a) {
    // Taken out and dropped, so that done() does not report client=None as unexpected.
    a.get("client");
    if (!a.get("pieces").is_none()) refuse("pieces", "needs client=, a cluster to fly them on");
}

}  // namespace ascent::python
