#include "environment/drag.hpp"

#include <cmath>

namespace ascent {

double drag_coefficient(double Mach) {
    if (Mach >= 5) return 0.55;
    // nearbyint rounds ties to even: Mach 1, 2, 3, 4 give pieces 0, 2, 2, 4.
    double k = std::nearbyint(Mach - 0.5);
    if (k <= 0) return 0.4;
    if (k == 1) return Mach < 1.4 ? 0.8 : 0.8 - (Mach - 1.4) * 0.11 / 0.6;
    if (k == 2) return 0.69 - (Mach - 2) * 0.1;
    return 0.59 - (Mach - 3) * 0.02;
}

}  // namespace ascent
