#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include "engine/core/random.hpp"

namespace {

// The literals come from the engine's definition (std::mt19937_64 and the reductions of
// random.cpp), worked out apart from the C++ library: a build whose library draws otherwise
// would deal other cards for the same --seed.
TEST(random_source, a_seed_gives_the_same_first_draws_on_every_standard_library) {
    engine::random_source random;
    random.seed(20240501);
    std::vector<int> dice;
    for (int i = 0; i < 10; ++i) {
        dice.push_back(random.range(1, 7));
    }
    EXPECT_EQ(dice, (std::vector<int>{2, 3, 6, 4, 1, 5, 2, 1, 2, 6}));
    EXPECT_EQ(random.range_float(0.0f, 1.0f), 0x1.e2ac18p-2f);
    EXPECT_EQ(random.range_float(0.0f, 1.0f), 0x1.f928aap-2f);
    EXPECT_EQ(random.range_float(0.0f, 1.0f), 0x1.27ffd8p-3f);
    EXPECT_EQ(random.range_float(0.0f, 1.0f), 0x1.7c9a82p-2f);
    EXPECT_EQ(random.range(INT_MIN, INT_MAX), -2028573567);
    EXPECT_EQ(random.range(INT_MIN, INT_MAX), -513577984);
    EXPECT_EQ(random.range(INT_MIN, INT_MAX), 1958547989);
}

TEST(random_source, the_same_seed_repeats_its_draws_and_another_seed_does_not) {
    const auto draws = [](std::uint64_t seed) {
        engine::random_source random;
        random.seed(seed);
        std::vector<int> out;
        for (int i = 0; i < 32; ++i) {
            out.push_back(random.range(0, 1000));
        }
        return out;
    };
    EXPECT_EQ(draws(3), draws(3));
    EXPECT_NE(draws(3), draws(4));
}

struct int_range {
    int min;
    int max_exclusive;
};

TEST(random_source, whole_numbers_stay_in_their_range_and_reach_both_ends) {
    const int_range cases[] = {
        {0, 1}, {0, 2}, {-3, 0}, {INT_MAX - 2, INT_MAX}, {INT_MIN, INT_MIN + 3}, {-1, 2},
    };
    engine::random_source random;
    random.seed(1);
    for (const int_range& c : cases) {
        std::set<int> seen;
        for (int i = 0; i < 200; ++i) {
            const int value = random.range(c.min, c.max_exclusive);
            ASSERT_GE(value, c.min) << c.min << ".." << c.max_exclusive;
            ASSERT_LT(value, c.max_exclusive) << c.min << ".." << c.max_exclusive;
            seen.insert(value);
        }
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(c.max_exclusive - c.min))
            << c.min << ".." << c.max_exclusive;
    }
}

TEST(random_source, an_empty_or_reversed_range_gives_its_minimum) {
    engine::random_source random;
    random.seed(1);
    EXPECT_EQ(random.range(5, 5), 5);
    EXPECT_EQ(random.range(5, 2), 5);
    EXPECT_EQ(random.below(0), 0u);
    EXPECT_EQ(random.range_float(2.5f, 2.5f), 2.5f);
    EXPECT_EQ(random.range_float(2.5f, -1.0f), 2.5f);
}

TEST(random_source, a_range_that_does_not_divide_the_draws_is_not_biased) {
    // Three quarters of all 32-bit draws: a plain modulo would give the lowest third half of the
    // results, where an unbiased reduction gives it a third.
    constexpr std::uint32_t bound = 3u << 30;
    engine::random_source random;
    random.seed(9);
    int lowest_third = 0;
    constexpr int draws = 30000;
    for (int i = 0; i < draws; ++i) {
        const std::uint32_t value = random.below(bound);
        ASSERT_LT(value, bound);
        lowest_third += value < bound / 3 ? 1 : 0;
    }
    EXPECT_NEAR(static_cast<double>(lowest_third) / draws, 1.0 / 3.0, 0.02);
}

struct float_range {
    float min;
    float max;
};

TEST(random_source, fractions_stay_in_their_half_open_range) {
    const float_range cases[] = {
        {0.0f, 1.0f},
        {-3.5f, -1.25f},
        // Spans whose width overflows a float.
        {-3.0e38f, 3.0e38f},
        // One float apart: rounding lands on the maximum half the time, which stays out.
        {1.0f, std::nextafter(1.0f, 2.0f)},
    };
    engine::random_source random;
    random.seed(5);
    for (const float_range& c : cases) {
        float low = c.max;
        float high = c.min;
        for (int i = 0; i < 500; ++i) {
            const float value = random.range_float(c.min, c.max);
            ASSERT_TRUE(std::isfinite(value)) << c.min << ".." << c.max;
            ASSERT_GE(value, c.min) << c.min << ".." << c.max;
            ASSERT_LT(value, c.max) << c.min << ".." << c.max;
            low = std::min(low, value);
            high = std::max(high, value);
        }
        // The draws cover the range rather than bunch at one end.
        const double tenth = (static_cast<double>(c.max) - c.min) / 10;
        if (std::nextafter(c.min, c.max) < c.max) {
            EXPECT_LT(low, c.min + tenth) << c.min << ".." << c.max;
            EXPECT_GT(high, c.max - tenth) << c.min << ".." << c.max;
        }
    }
}

}  // namespace
