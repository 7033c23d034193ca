#pragma once
// The written steering law: vertical-acceleration guidance limited by the
// maximum angle of attack (mode 1 of the step, whose arithmetic stays
// there), cut off at a fixed inertial speed.

#include "guidance/steering.hpp"

namespace ascent {

class WrittenLaw : public Steering {
public:
    bool uses_maxa() const override { return true; }
    void begin(FlightState& s, const GuidedBurn& burn) override {
        s.mode = 1;
        s.guid_init = true;
        s.kexp = burn.kexp;
        v_cut_ = burn.v_cut;
    }
    void cycle(FlightState&) override {}
    double to_gain(const FlightState& s) const override { return v_cut_ - s.vi; }

private:
    double v_cut_ = 0;  // [m/s]
};

}  // namespace ascent
