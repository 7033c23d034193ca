#pragma once
// The written steering law: vertical-acceleration guidance limited by the
// maximum angle of attack, cut off at a fixed inertial speed. At the first
// step of a burn the gain is set so that the guidance asks for the vertical
// acceleration the vehicle has at the angle of attack it flies then:
//
//   a_y = kguid |vy|^kexp, signed as vy
//
// and the thrust is pointed to give it, within maxa of the inertial path.

#include <cmath>

#include "guidance/steering.hpp"

namespace ascent {

inline double guidance_power(double kexp, double vy) { return std::exp(kexp * std::log(std::fabs(vy))); }

// Sets ax, ay and the limited commanded angle of attack; `power` is
// |vy|^kexp, kguid [(m/s^2)/(m/s)^kexp] the gain, maxa [rad] the limit.
void guidance(double kguid, double maxa, const Forces& f, double vx, double vy, double power, double& ax, double& ay,
              double& angle);

class WrittenLaw final : public Steering {
public:
    WrittenLaw() : Steering({true, false, false}) {}
    bool uses_maxa() const override { return true; }
    void begin(FlightState& s, const GuidedBurn& burn) override;
    double to_gain(const FlightState& s) const override { return v_cut_ - s.vi; }
    double to_gain_of(const FlightState& s, const GuidedBurn& burn) const override { return burn.v_cut - s.vi; }

    void step(FlightState& s) override;
    Acceleration thrust(FlightState& s, const Stage& x, const Forces& f, double Pq) override;
    void record(FlightState& s, const Forces& f, double Pq, bool read) override;
    double elevation(const FlightState& s, double beta, double theta) const override;
    void leave(FlightState& s) override { resolve_deferred_angle(s); }
    bool lane_law(const FlightState& s, LaneLaw& kind) const override;
    void to_lane(const FlightState& s, LaneBlock& b, int lane) const override;
    void record_lane(FlightState& s, const LaneBlock& b, int lane, const Forces& f, double Pq, bool read) override;
    double aim(FlightState& s, const Stage& x, const Forces& f, double Pq) override;
    Acceleration thrust_at(const Stage& x, const Forces& f, double psi) const override { return guided_thrust(x, f, psi); }

private:
    void resolve_deferred_angle(FlightState& s);
    // The gain of the angle the vehicle flies at the burn's first stage.
    void set_gain(FlightState& s, const Forces& f, double vx, double vy, double power);

    double v_cut_ = 0;       // [m/s]
    bool guid_init_ = false;  // compute kguid at the next step
    double kguid_ = 0;        // [(m/s^2)/(m/s)^kexp] guidance gain
    double kexp_ = 0;         // guidance exponent
    // |vy|^kexp at the last row, which the next step's first stage asks for
    // again: keyed on the exact bits of its arguments.
    double power_kexp_ = __builtin_nan(""), power_vy_ = __builtin_nan(""), power_ = 0;
    // The angle of attack of the last row, not yet worked out: a run nobody
    // reads needs it only when a later step flies on it (the next burn's
    // gain, or the attitude held after this law), so the row keeps what it
    // is made of and the angle is worked out then, to the same bits.
    struct DeferredAngle {
        bool pending = false;
        Forces f{};  // at the row
        double vx, vy, power, kguid, maxa;
    } deferred_;
};

}  // namespace ascent
