// What the studies on a cluster share. The client reads the arguments, the
// profile and the vehicle as the call without a cluster does and hands the
// workers a plan of plain values; each worker flies pieces of contiguous
// runs from it and sends back their outcomes and figures, which the client
// gathers into one result (ascent._cluster drives them).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "call.hpp"

namespace ascent::python {

// A call given client=, handed to ascent._cluster, which cuts it into
// pieces; none without a cluster.
std::optional<py::object> on_cluster(const char* function, const py::args& args, const py::kwargs& kwargs);

// A call without a cluster takes client=None, and no pieces.
void without_cluster(Arguments& a);

// What every plan carries, so that a worker reads no file of its own: the
// module's version, the options by their keywords, the profile's bytes and
// the vehicle as its file's text.
template <class O>
py::dict plan_of(Call<O>& call, const Keywords<O>& keywords, const char* what) {
    auto text = std::make_shared<std::string>();
    {
        TextOut out(std::make_unique<StringSink>(text));
        write_vehicle_file(out, call.host->vehicle.vehicle, std::string("The vehicle of ") + what + " on a cluster.");
        out.close();
    }
    py::dict plan;
    plan["version"] = ASCENT_VERSION;
    plan["options"] = options_plan(call.o, keywords);
    plan["profile_name"] = call.o.profile;
    plan["profile"] = py::bytes(call.files.read_all(call.o.profile));
    plan["vehicle"] = py::bytes(*text);
    plan["vehicle_file"] = call.host->io.vehicle_file;
    plan["engine_out"] = call.engine_out;  // checked against the vehicle already
    return plan;
}

// The call a plan describes: its options, the profile served from the
// plan's bytes and its vehicle.
template <class O>
std::unique_ptr<Call<O>> planned(const py::dict& plan, const Keywords<O>& keywords) {
    auto call = std::make_unique<Call<O>>();
    planned_options(plan["options"], call->o, keywords);
    call->o.profile = plan["profile_name"].cast<std::string>();
    call->files.serve(call->o.profile, plan["profile"].cast<std::string>());
    call->host = std::make_unique<HostIo>(call->files);
    call->host->vehicle = parse_vehicle_text(plan["vehicle"].cast<std::string>(), "<vehicle of the plan>");
    call->host->io.vehicle_file = plan["vehicle_file"].cast<std::string>();
    call->engine_out = plan["engine_out"].cast<std::string>();
    if (!call->engine_out.empty()) engine_out_misuse(call->engine_out, call->host->vehicle.vehicle);
    return call;
}

}  // namespace ascent::python
