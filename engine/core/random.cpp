#include "engine/core/random.hpp"

namespace engine {

random_source::random_source() : _gen(std::random_device{}()) {}

void random_source::seed(std::uint64_t seed) {
    _gen.seed(seed);
}

int random_source::range(int min, int max_exclusive) {
    if (max_exclusive <= min) {
        return min;
    }
    std::uniform_int_distribution<long long> dist(min, static_cast<long long>(max_exclusive) - 1);
    return static_cast<int>(dist(_gen));
}

float random_source::range_float(float min, float max) {
    if (max <= min) {
        return min;
    }
    std::uniform_real_distribution<float> dist(min, max);
    return dist(_gen);
}

random_source& rng() {
    static random_source source;
    return source;
}

}  // namespace engine
