#pragma once
// The law of a run's guided burns, chosen by its answers: the
// linear-tangent law when the run has a target orbit, else the written
// law. A new law is a file of its own and a choice here; the step and the
// phases fly whichever is chosen.

#include <optional>

#include "guidance/linear_tangent.hpp"
#include "guidance/written_law.hpp"

namespace ascent {

class LawChoice {
public:
    explicit LawChoice(const std::optional<OrbitTarget>& target) {
        if (target) guided_.emplace(*target);
    }
    LawChoice(const LawChoice&) = delete;
    LawChoice& operator=(const LawChoice&) = delete;

    Steering& law() { return guided_ ? static_cast<Steering&>(*guided_) : written_; }
    // What closed-loop guidance did, when it flew.
    const GuidanceRecord* record() const { return guided_ ? &guided_->record() : nullptr; }

private:
    WrittenLaw written_;
    std::optional<LinearTangentLaw> guided_;
};

}  // namespace ascent
