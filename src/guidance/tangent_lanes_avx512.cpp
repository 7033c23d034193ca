// The tangent law's cycles in lanes, built for avx512.
#define TANGENT_UNIT avx512
#include "guidance/tangent_lanes_impl.hpp"
