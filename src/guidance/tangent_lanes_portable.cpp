// The tangent law's cycles in lanes, built for portable.
#define TANGENT_UNIT portable
#include "guidance/tangent_lanes_impl.hpp"
