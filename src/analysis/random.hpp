#pragma once
// Counter-based random numbers: a draw is a hash of (seed, key, counter), so
// any run's draws can be made alone, on any thread or machine, in any order,
// with nothing shared. Written out here because the standard distributions
// are free to differ between library versions.

#include <cmath>
#include <cstdint>

#include "state/flight_state.hpp"

namespace ascent {

// The SplitMix64 finaliser: a bijection of 64-bit words whose every output
// bit depends on every input bit.
inline std::uint64_t mix64(std::uint64_t z) {
    z += 0x9e3779b97f4a7c15u;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
}

inline std::uint64_t counter_hash(std::uint64_t seed, std::uint64_t key, std::uint64_t counter) {
    return mix64(mix64(mix64(seed) ^ key) ^ counter);
}

// The top 53 bits as a double in (0, 1]: never 0, so that its logarithm is finite.
inline double unit_interval_open_below(std::uint64_t h) { return static_cast<double>((h >> 11) + 1) * 0x1p-53; }
// The same in [0, 1).
inline double unit_interval(std::uint64_t h) { return static_cast<double>(h >> 11) * 0x1p-53; }

// A standard normal deviate by Box-Muller from the uniforms at counters 2n
// and 2n + 1 of `key`.
inline double normal_deviate(std::uint64_t seed, std::uint64_t key, std::uint64_t n) {
    const double u1 = unit_interval_open_below(counter_hash(seed, key, 2 * n));
    const double u2 = unit_interval(counter_hash(seed, key, 2 * n + 1));
    return std::sqrt(-2 * std::log(u1)) * std::cos(2 * pi * u2);
}

}  // namespace ascent
