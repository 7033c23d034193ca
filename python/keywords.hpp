// Each function's table of keywords.
#pragma once

#include "call.hpp"

namespace ascent::python {

const Keywords<FlyOptions>& fly_keywords();
const Keywords<SolveOptions>& solve_keywords();
const Keywords<SweepOptions>& sweep_keywords();
const Keywords<DispersionOptions>& dispersions_keywords();
const Keywords<SizeOptions>& size_keywords();
const Keywords<TradeOptions>& trade_keywords();
const Keywords<PayloadOptions>& payload_keywords();

// The study's keywords, which summarize= takes none of.
inline constexpr const char* study_keywords[] = {"turn_time", "maxa", "runs", "seed", "sigma", "jobs", "shard", "from_run", "csv"};

// Each function's keywords by name, beside the table of options.
py::dict keyword_lists();

}  // namespace ascent::python
