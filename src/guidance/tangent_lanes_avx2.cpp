// The tangent law's cycles in lanes, built for avx2.
#define TANGENT_UNIT avx2
#include "guidance/tangent_lanes_impl.hpp"
