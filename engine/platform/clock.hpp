#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

/// Local date-times are counted in ticks: 100-nanosecond intervals since 00:00:00 on
/// 1 January of year 1 (proleptic Gregorian calendar), in local wall-clock time, not UTC.
inline constexpr std::int64_t ticks_per_second = 10'000'000;
inline constexpr std::int64_t ticks_per_day = 864'000'000'000;
/// Ticks from 0001-01-01 to 1970-01-01 (the Unix epoch), both as wall-clock dates.
inline constexpr std::int64_t unix_epoch_ticks = 621'355'968'000'000'000;

/// The current local date-time in ticks, as the process-wide clock source gives it (the system
/// clock, unless a test has fixed or moved it).
std::int64_t now_ticks();

/// The system's current local date-time in ticks, whatever the clock source says.
std::int64_t system_now_ticks();

/// A moment as local ticks: UTC plus the zone's offset at that moment (`localtime_r`'s
/// `tm_gmtoff`, so daylight saving time counts).
std::int64_t local_ticks_of(std::chrono::system_clock::time_point moment);

/// Formats local ticks with a `strftime` pattern ("%Y-%m-%d %H:%M:%S"); the ticks carry no time
/// zone, so "%z" and "%Z" are not meaningful. Empty text for an empty pattern or a date outside
/// what the C library can represent.
std::string format_ticks(std::int64_t ticks, std::string_view pattern);

/// The span from `from` to `to` in days (negative when `to` is earlier). Exact for every
/// difference that fits in 64 bits and free of overflow for any two values.
double days_between(std::int64_t from, std::int64_t to);

/// Tests: the clock stands still at `ticks` (any earlier offset is dropped).
void set_clock_override(std::int64_t ticks);
/// Tests: moves the clock source by `ticks` (may be negative); it adds up.
void advance_clock(std::int64_t ticks);
/// Tests: moves the clock source by a number of days (may be fractional or negative).
void advance_clock_days(double days);
/// Tests: back to the system clock with no offset.
void reset_clock();

}  // namespace engine
