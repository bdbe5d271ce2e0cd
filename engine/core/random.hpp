#pragma once

#include <cstdint>
#include <random>

namespace engine {

/// The engine's one random generator: unseeded (random) by default, seedable for tests/replays.
class random_source {
  public:
    random_source();
    void seed(std::uint64_t seed);
    /// A uniform integer in min (inclusive) .. max (exclusive); min when the range is empty.
    int range(int min, int max_exclusive);
    /// A uniform float in min .. max.
    float range_float(float min, float max);

  private:
    std::mt19937_64 _gen;
};

/// The process-wide generator.
random_source& rng();

}  // namespace engine
