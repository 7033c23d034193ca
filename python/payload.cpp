#include "payload.hpp"

#include "cluster.hpp"
#include "conversions.hpp"
#include "keywords.hpp"
#include "signals.hpp"

namespace ascent::python {

std::unique_ptr<PayloadCall> payload_call(Arguments& a) {
    auto c = read_call(a, payload_keywords(), {"turn_time"});
    check_guidance(a, *c, c->o.guidance, AngleOption::none, c->o.min_perigee_km);
    read_vehicle(*c);
    file_sigmas_first(c->o.sigmas, c->host->vehicle.sigmas);
    return c;
}

py::object payload(const py::args& args, const py::kwargs& kwargs) {
    // On a cluster the module cuts each pass over the runs into pieces.
    if (const auto far = on_cluster("payload", args, kwargs)) return *far;
    Arguments a("payload", args, kwargs, {"turn_time"});
    without_cluster(a);
    const std::unique_ptr<PayloadCall> call = payload_call(a);
    // The module's subscriber: the flight of csv= and trajectory_json=, if given.
    PayloadFlight flight(call->o, call->host->io);
    const nlohmann::ordered_json j = interruptible([&] {
        const PayloadAnswer r = ascent::payload(call->o, call->host->io, {{&flight}});
        return payload_result_json(call->o, r.turn_time_s, r.result);
    });
    return to_python(j);
}

double payload_profile_turn_time(const PayloadOptions& o) { return o.best_turn_time ? best_turn_time_from_s : o.turn_time_s; }

}  // namespace ascent::python
