// A trade on a cluster: its figures cut into pieces, each piece's figures
// traded on a worker.
#pragma once

#include <cstddef>

#include "engine.hpp"

namespace ascent::python {

py::dict trade_plan(const py::args& args, const py::kwargs& kwargs);

// Figures [first, end) of the plan traded on this process: (figure, value,
// valid, reason, per unit, per percent) each.
py::list fly_trade_piece(const py::dict& plan, std::size_t first, std::size_t end, const py::object& stop);

// The client's side, ascent._TradeGather: the rows of every piece, put in
// order once all are in.
void add_trade_gather(py::module_& m);

}  // namespace ascent::python
