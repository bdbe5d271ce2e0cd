#include "engine/core/random.hpp"

#include <cmath>

namespace engine {

random_source::random_source() : _gen(std::random_device{}()) {}

void random_source::seed(std::uint64_t seed) {
    _gen.seed(seed);
}

std::uint32_t random_source::next32() {
    return static_cast<std::uint32_t>(_gen() >> 32);
}

std::uint32_t random_source::below(std::uint32_t bound) {
    if (bound == 0) {
        return 0;
    }
    // Lemire's method: the high half of draw * bound is the result; a low half under
    // 2^32 mod bound marks one of the draws that would make some results more likely.
    std::uint64_t product = std::uint64_t{next32()} * bound;
    auto low = static_cast<std::uint32_t>(product);
    if (low < bound) {
        const std::uint32_t threshold = static_cast<std::uint32_t>(-bound) % bound;
        while (low < threshold) {
            product = std::uint64_t{next32()} * bound;
            low = static_cast<std::uint32_t>(product);
        }
    }
    return static_cast<std::uint32_t>(product >> 32);
}

int random_source::range(int min, int max_exclusive) {
    if (max_exclusive <= min) {
        return min;
    }
    // The span of two ints always fits 32 unsigned bits.
    const auto span = static_cast<std::uint32_t>(static_cast<std::int64_t>(max_exclusive) - min);
    return static_cast<int>(static_cast<std::int64_t>(min) + below(span));
}

float random_source::range_float(float min, float max) {
    if (!(max > min)) {
        return min;
    }
    // 53 random bits make a double in [0, 1); the scaling is done in double so that no float
    // span overflows, one operation a statement so that no compiler fuses them differently.
    const double unit = static_cast<double>(_gen() >> 11) * 0x1p-53;
    const double scaled = unit * (static_cast<double>(max) - static_cast<double>(min));
    const auto value = static_cast<float>(static_cast<double>(min) + scaled);
    // Rounding to float can land on max itself, which the range leaves out.
    return value < max ? value : std::nextafter(max, min);
}

random_source& rng() {
    static random_source source;
    return source;
}

}  // namespace engine
