#pragma once
// NLopt's C functions that the optimiser calls, loaded from the shared
// object when an optimisation first asks for them: a process that never
// optimises (the dialogue, every other command) neither pays for loading
// it nor needs it installed.

#include <nlopt.h>

namespace ascent {

struct NloptLibrary {
    decltype(&::nlopt_create) create;
    decltype(&::nlopt_destroy) destroy;
    decltype(&::nlopt_force_stop) force_stop;
    decltype(&::nlopt_optimize) optimize;
    decltype(&::nlopt_set_initial_step) set_initial_step;
    decltype(&::nlopt_set_lower_bounds) set_lower_bounds;
    decltype(&::nlopt_set_upper_bounds) set_upper_bounds;
    decltype(&::nlopt_set_xtol_abs1) set_xtol_abs1;
    decltype(&::nlopt_set_maxeval) set_maxeval;
    decltype(&::nlopt_set_max_objective) set_max_objective;
};

// Loaded once, whatever thread asks first, and never changed after;
// throws IoError 2 naming the shared object when it cannot be loaded.
const NloptLibrary& nlopt_library();

}  // namespace ascent
