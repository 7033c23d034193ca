// size, trade and vehicle: the sizing loop, what each figure of the
// vehicle is worth, and the vehicle's figures.
#pragma once

#include <memory>
#include <vector>

#include "call.hpp"

namespace ascent::python {

py::object vehicle(const py::args& args, const py::kwargs& kwargs);
py::object size(const py::args& args, const py::kwargs& kwargs);
py::object trade(const py::args& args, const py::kwargs& kwargs);

using TradeCall = Call<TradeOptions>;

// A trade's keywords read and checked, and its vehicle.
std::unique_ptr<TradeCall> trade_call(Arguments& a);

// Trade(rows, summary) of the sizing's trade.
py::object trade_result(const std::vector<TradeRow>& rows, const TradeOptions& o);

}  // namespace ascent::python
