#pragma once
// Seeded pseudo-random numbers for the synthetic signal. The generator and the
// noise shape are our own integer arithmetic, not the standard library's
// distributions (whose algorithms differ between libraries), so one seed gives
// the same stream everywhere.
#include <cstdint>

namespace sondeSim {

class randomSource {
public:
    // Different seeds, or different streams of one seed, give unrelated
    // sequences; stream lets one seed feed several independent users.
    explicit randomSource(uint64_t seed, uint64_t stream = 0);

    uint64_t next();
    // Uniform in [0, 1), 53 bits.
    double uniform();
    // True with probability p (p <= 0 never, p >= 1 always).
    bool chance(double p);
    // Zero mean, unit variance, bell-shaped: the sum of four uniforms, so its
    // tails end at +-3.46 (no draw beyond that).
    double gaussian();

private:
    uint64_t state_[4];
};

} // namespace sondeSim
