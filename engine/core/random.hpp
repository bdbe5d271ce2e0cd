#pragma once

#include <cstdint>
#include <random>

namespace engine {

/// The engine's one random generator: unseeded (random) by default, seedable for tests/replays.
/// A seed gives the same draws on every standard library: the generator is std::mt19937_64,
/// whose output the language fixes, and its reduction to a range is the engine's own code, never
/// the standard distributions, whose algorithms each library chooses.
class random_source {
  public:
    random_source();
    void seed(std::uint64_t seed);
    /// A uniform integer in 0 (inclusive) .. bound (exclusive), by multiply-shift with rejection
    /// (no modulo bias); 0 when bound is 0.
    std::uint32_t below(std::uint32_t bound);
    /// A uniform integer in min (inclusive) .. max (exclusive); min when the range is empty.
    int range(int min, int max_exclusive);
    /// A uniform float in min (inclusive) .. max (exclusive); min when the range is empty.
    float range_float(float min, float max);

  private:
    /// The high 32 bits of the generator's next output.
    std::uint32_t next32();

    std::mt19937_64 _gen;
};

/// The process-wide generator.
random_source& rng();

}  // namespace engine
