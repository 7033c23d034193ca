#pragma once
// The unguided attitudes: the gravity turn, the attitude held, the vacuum
// attitude of the injection burn, and the vertical rise in a wind. A phase asks for one by name
// (follow_path, hold_attitude, fly_in_vacuum); the run's helm owns them.

#include "integrator/steering_law.hpp"

namespace ascent {

// The thrust along the air-relative path, off by the pitch-over attitude phi.
class GravityTurn final : public SteeringLaw {
public:
    GravityTurn() : SteeringLaw({true, true, true}) {}
    void step(FlightState& s) override;
    Acceleration thrust(FlightState& s, const Stage& x, const Forces& f, double Pq) override;
    void record(FlightState& s, const Forces& f, double Pq, bool read) override;
    double elevation(const FlightState& s, double beta, double theta) const override;
    bool lane_law(const FlightState&, LaneLaw& kind) const override;
    double aim(FlightState& s, const Stage& x, const Forces& f, double Pq) override;
    Acceleration thrust_at(const Stage& x, const Forces& f, double psi) const override;
};

// The angle of attack of the last row against the inertial path, held,
// plus phi.
class AttitudeHold final : public SteeringLaw {
public:
    AttitudeHold() : SteeringLaw({true, true, true}) {}
    void step(FlightState& s) override;
    Acceleration thrust(FlightState& s, const Stage& x, const Forces& f, double Pq) override;
    void record(FlightState&, const Forces&, double, bool) override {}
    double elevation(const FlightState& s, double beta, double theta) const override;
    bool lane_law(const FlightState&, LaneLaw& kind) const override;
    double aim(FlightState& s, const Stage& x, const Forces& f, double Pq) override;
    Acceleration thrust_at(const Stage& x, const Forces& f, double psi) const override;
};

// Along phi plus the inertial path, in vacuum: the model has no air up there.
class VacuumAttitude final : public SteeringLaw {
public:
    VacuumAttitude() : SteeringLaw({false, false, false}) {}
    void step(FlightState& s) override;
    Acceleration thrust(FlightState& s, const Stage& x, const Forces& f, double Pq) override;
    void record(FlightState& s, const Forces& f, double Pq, bool read) override;
    double elevation(const FlightState& s, double beta, double theta) const override;
    bool lane_law(const FlightState&, LaneLaw& kind) const override;
    double aim(FlightState& s, const Stage& x, const Forces& f, double Pq) override;
    Acceleration thrust_at(const Stage& x, const Forces& f, double psi) const override;
};

// Straight up, plus phi: the rise before the pitch-over of a vehicle in a
// wind, whose drift would tip a path it followed. Without a wind the path
// over the turning surface stays upright there, and the gravity turn flies it.
class VerticalRise final : public SteeringLaw {
public:
    VerticalRise() : SteeringLaw({true, true, true}) {}
    void step(FlightState& s) override;
    Acceleration thrust(FlightState& s, const Stage& x, const Forces& f, double Pq) override;
    void record(FlightState& s, const Forces& f, double Pq, bool read) override;
    double elevation(const FlightState& s, double beta, double theta) const override;
    double aim(FlightState& s, const Stage& x, const Forces& f, double Pq) override;
    Acceleration thrust_at(const Stage& x, const Forces& f, double psi) const override;
};

void follow_path(FlightState& s);
void rise_vertically(FlightState& s);
void hold_attitude(FlightState& s);
void fly_in_vacuum(FlightState& s);

}  // namespace ascent
