/*
 * Checks drag_coefficient for nominal_vehicle on its flat stretches, at the jump just above Mach 1
 * and on the slopes: Mach 1.7, midway from 1.4 to 2, gives 0.745.
 */
#include <gtest/gtest.h>

#include "environment/drag.hpp"
#include "state/vehicle.hpp"

namespace ascent {

TEST(DragCoefficient, CurveAtItsBreakpointsAndBetween) {
    struct Case {
        double mach, cd;
    } cases[] = {{0, 0.4},     {0.5, 0.4},  {1, 0.4},   {1.0001, 0.8}, {1.4, 0.8},  {1.7, 0.745}, {2, 0.69},
                 {2.5, 0.64},  {3, 0.59},   {4, 0.57},  {4.9, 0.552},  {5, 0.55},   {12, 0.55}};
    for (const Case& c : cases) EXPECT_NEAR(drag_coefficient(nominal_vehicle, c.mach), c.cd, 1e-12) << "Mach " << c.mach;
}

}  // namespace ascent
