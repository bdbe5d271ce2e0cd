/*
 * Checks the conversion between system time and ticks, counts of 100 ns since 0001-01-01 in local
 * wall-clock time, along with formatting, day spans and a clock that tests can fix or shift.
 * Expected values come from the standard calendar types through ticks_of, apart from the engine's
 * own arithmetic. The override and the offset are global, so the fixture resets the clock after
 * each test. Zone tests switch the TZ variable for the length of a block.
 */
#include "engine/platform/clock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

namespace {

using namespace std::chrono;

constexpr std::int64_t int64_max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64_min = std::numeric_limits<std::int64_t>::min();

// Ticks of a wall-clock date, counted from 0001-01-01 by the standard calendar.
std::int64_t ticks_of(year_month_day date, seconds time_of_day = seconds{0}) {
    // Subtracting two sys_days gives whole days, so 0001-01-01 is day 0 and midnight there is tick
    // 0.
    const auto days_since_year_1 = (sys_days{date} - sys_days{year{1} / January / 1}).count();
    return days_since_year_1 * engine::ticks_per_day +
           time_of_day.count() * engine::ticks_per_second;
}

// Runs with the TZ variable set to a POSIX zone rule (which needs no zone database).
class in_time_zone {
  public:
    // tzset makes the C library read the changed variable; the destructor calls it again after
    // putting the old value back.
    explicit in_time_zone(const char* zone) {
        const char* old = std::getenv("TZ");
        _had = old != nullptr;
        // Copied before setenv can invalidate the pointer. The separate flag keeps an unset TZ
        // apart from an empty one.
        _old = _had ? old : "";
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~in_time_zone() {
        if (_had) {
            ::setenv("TZ", _old.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

  private:
    bool _had = false;
    std::string _old;
};

class clock_test : public ::testing::Test {
  protected:
    void TearDown() override { engine::reset_clock(); }
};

}  // namespace

TEST_F(clock_test, the_epoch_constant_is_the_ticks_of_1970_01_01) {
    EXPECT_EQ(engine::unix_epoch_ticks, ticks_of(year{1970} / January / 1));
    EXPECT_EQ(engine::ticks_per_day, 24LL * 3600 * engine::ticks_per_second);
}

TEST_F(clock_test, local_ticks_add_the_zones_offset_at_that_moment) {
    // The quarter second checks that fractions survive: 250 ms is 2,500,000 ticks, the amount
    // added to the expected values below.
    const auto winter = sys_days{year{2024} / January / 15} + hours{10} + milliseconds{250};
    const auto summer = sys_days{year{2024} / July / 15} + hours{10};
    {
        in_time_zone utc("UTC0");
        EXPECT_EQ(engine::local_ticks_of(winter),
                  ticks_of(year{2024} / January / 15, hours{10}) + 2'500'000);
    }
    {
        // Three hours east of UTC all year round.
        in_time_zone moscow("MSK-3");
        EXPECT_EQ(engine::local_ticks_of(summer), ticks_of(year{2024} / July / 15, hours{13}));
    }
    {
        // Central European time: one hour in winter, two in summer.
        in_time_zone berlin("CET-1CEST,M3.5.0,M10.5.0/3");
        EXPECT_EQ(engine::local_ticks_of(winter),
                  ticks_of(year{2024} / January / 15, hours{11}) + 2'500'000);
        EXPECT_EQ(engine::local_ticks_of(summer), ticks_of(year{2024} / July / 15, hours{12}));
    }
    {
        // POSIX rules count hours west of UTC as positive, so 10:00 UTC becomes 05:00. With no
        // summer rule given, July has the same offset as winter.
        in_time_zone west("EST5");
        EXPECT_EQ(engine::local_ticks_of(summer), ticks_of(year{2024} / July / 15, hours{5}));
    }
}

TEST_F(clock_test, the_current_ticks_follow_the_system_clock) {
    // Reading the system clock before and after brackets now_ticks without any assumed tolerance.
    const std::int64_t before = engine::local_ticks_of(system_clock::now());
    const std::int64_t now = engine::now_ticks();
    const std::int64_t after = engine::local_ticks_of(system_clock::now());
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
    // Somewhere between 2020 and 2200.
    EXPECT_GT(now, ticks_of(year{2020} / January / 1));
    EXPECT_LT(now, ticks_of(year{2200} / January / 1));
}

TEST_F(clock_test, ticks_format_as_their_wall_clock_date) {
    // One tick short of 23:59:59, so the expected 58 shows that the fraction is cut off and not
    // rounded up.
    const std::int64_t leap_day =
        ticks_of(year{2024} / February / 29, hours{23} + minutes{59} + seconds{58}) + 9'999'999;
    EXPECT_EQ(engine::format_ticks(leap_day, "%Y-%m-%d %H:%M:%S"), "2024-02-29 23:59:58");
    EXPECT_EQ(engine::format_ticks(engine::unix_epoch_ticks, "%d.%m.%Y"), "01.01.1970");
    EXPECT_EQ(engine::format_ticks(0, "%m-%d %H:%M"), "01-01 00:00");
    // A moment before 1970 is negative in Unix time. Cutting towards zero would turn the extra
    // tick into 00:00:01, so seconds have to be rounded down.
    EXPECT_EQ(engine::format_ticks(ticks_of(year{1969} / December / 31) + 1, "%Y-%m-%d %H:%M:%S"),
              "1969-12-31 00:00:00");
    EXPECT_EQ(engine::format_ticks(leap_day, ""), "");
    // A result of 1004 characters checks that long output is not cut short or returned empty.
    const std::string long_pattern(1000, 'x');
    EXPECT_EQ(engine::format_ticks(leap_day, long_pattern + "%Y"), long_pattern + "2024");
}

TEST_F(clock_test, day_spans_are_exact_at_the_3_day_boundary_and_never_overflow) {
    const std::int64_t now = ticks_of(year{2025} / March / 30, hours{2} + minutes{30});
    EXPECT_EQ(engine::days_between(now, now + 3 * engine::ticks_per_day), 3.0);
    // A single tick less than three days must still compare as less, so the division may not round
    // it up to 3.0.
    EXPECT_LT(engine::days_between(now, now + 3 * engine::ticks_per_day - 1), 3.0);
    EXPECT_EQ(engine::days_between(now, now - engine::ticks_per_day / 2), -0.5);
    EXPECT_EQ(engine::days_between(0, now), static_cast<double>(now) / 864e9);

    // Stored times far in the past or the future give huge but finite spans of the right sign.
    const double forward = engine::days_between(int64_min, int64_max);
    EXPECT_TRUE(std::isfinite(forward));
    EXPECT_NEAR(forward, 2.0 * 9.223372036854775807e18 / 864e9, 1.0);
    EXPECT_NEAR(engine::days_between(int64_max, int64_min), -forward, 1e-6);
    EXPECT_GT(engine::days_between(int64_min, now), 1e6);
    EXPECT_LT(engine::days_between(int64_max, now), -1e6);
}

TEST_F(clock_test, tests_can_fix_the_clock_and_move_it_by_days) {
    const std::int64_t start = ticks_of(year{2024} / May / 1, hours{12});
    engine::set_clock_override(start);
    EXPECT_EQ(engine::now_ticks(), start);
    EXPECT_EQ(engine::now_ticks(), start);  // it stands still
    engine::advance_clock_days(3.0);
    EXPECT_EQ(engine::now_ticks(), start + 3 * engine::ticks_per_day);
    // A quarter of a day is six hours, so fractions and negative amounts both move a fixed clock.
    engine::advance_clock_days(-0.25);
    EXPECT_EQ(engine::now_ticks(),
              start + 3 * engine::ticks_per_day - 6 * 3600 * engine::ticks_per_second);
    engine::advance_clock(-1);
    // advance_clock counts in ticks: 3 - 0.25 days less one tick lies just under 2.75.
    EXPECT_LT(engine::days_between(start, engine::now_ticks()), 2.75);

    // A new fixed moment drops the offset.
    engine::set_clock_override(start);
    EXPECT_EQ(engine::now_ticks(), start);

    // Moving past the ends of the range stops there.
    engine::set_clock_override(int64_max - 10);
    // Only 10 ticks remain before the maximum, so adding a whole day has to clamp instead of
    // wrapping round.
    engine::advance_clock_days(1.0);
    EXPECT_EQ(engine::now_ticks(), int64_max);
    engine::set_clock_override(int64_min + 10);
    // This amount fits no 64-bit integer, so the limit must apply before the value is converted to
    // ticks.
    engine::advance_clock_days(-1e300);
    EXPECT_EQ(engine::now_ticks(), int64_min);

    engine::reset_clock();
    // The two clocks are read at different moments, hence a tolerance, here one minute.
    EXPECT_NEAR(static_cast<double>(engine::now_ticks()),
                static_cast<double>(engine::system_now_ticks()), 60.0 * engine::ticks_per_second);
}

TEST_F(clock_test, an_offset_moves_the_running_system_clock) {
    // No override is set, so the offset applies to a clock that keeps running. The tolerance of
    // 0.001 days, about 86 s, covers the time between the two reads.
    engine::advance_clock_days(-2.0);
    const double days = engine::days_between(engine::system_now_ticks(), engine::now_ticks());
    EXPECT_NEAR(days, -2.0, 0.001);
}
