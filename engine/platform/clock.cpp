#include "engine/platform/clock.hpp"

#include <atomic>
#include <cmath>
#include <ctime>
#include <limits>
#include <vector>

namespace engine {
namespace {

constexpr std::int64_t int64_max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64_min = std::numeric_limits<std::int64_t>::min();
// Seconds from 0001-01-01 to 1970-01-01.
constexpr std::int64_t unix_epoch_seconds = unix_epoch_ticks / ticks_per_second;

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? int64_max : int64_min;
    }
    return sum;
}

std::int64_t floor_div(std::int64_t value, std::int64_t divisor) {
    std::int64_t quotient = value / divisor;
    if (value % divisor != 0 && (value < 0) != (divisor < 0)) {
        --quotient;
    }
    return quotient;
}

// The process-wide clock source: the system clock, or a fixed moment, plus an offset. Atomics
// because worker threads may read the time for their log lines.
struct clock_source {
    std::atomic<bool> fixed{false};
    std::atomic<std::int64_t> fixed_ticks{0};
    std::atomic<std::int64_t> offset{0};
};

clock_source& source() {
    static clock_source instance;
    return instance;
}

}  // namespace

std::int64_t local_ticks_of(std::chrono::system_clock::time_point moment) {
    using namespace std::chrono;
    const auto whole_seconds = floor<seconds>(moment);
    const auto below_second =
        duration_cast<duration<std::int64_t, std::ratio<1, ticks_per_second>>>(moment -
                                                                               whole_seconds);
    const std::time_t unix_seconds =
        static_cast<std::time_t>(whole_seconds.time_since_epoch().count());
    std::tm local{};
    long zone_offset = 0;  // seconds east of UTC
    if (localtime_r(&unix_seconds, &local) != nullptr) {
        zone_offset = local.tm_gmtoff;
    }
    const std::int64_t local_seconds = static_cast<std::int64_t>(unix_seconds) + zone_offset;
    return unix_epoch_ticks + local_seconds * ticks_per_second + below_second.count();
}

std::int64_t system_now_ticks() {
    return local_ticks_of(std::chrono::system_clock::now());
}

std::int64_t now_ticks() {
    clock_source& clock = source();
    const std::int64_t base = clock.fixed.load() ? clock.fixed_ticks.load() : system_now_ticks();
    return saturating_add(base, clock.offset.load());
}

std::string format_ticks(std::int64_t ticks, std::string_view pattern) {
    if (pattern.empty()) {
        return {};
    }
    // The ticks already are wall-clock time, so they are broken down as if they were UTC.
    const std::int64_t seconds = floor_div(ticks, ticks_per_second) - unix_epoch_seconds;
    const std::time_t as_time = static_cast<std::time_t>(seconds);
    std::tm fields{};
    if (gmtime_r(&as_time, &fields) == nullptr) {
        return {};
    }
    const std::string format(pattern);
    std::vector<char> buffer(64 + format.size() * 4);
    // strftime reports 0 both for a buffer too small and for an empty result; a few doublings
    // tell them apart.
    for (int attempt = 0; attempt < 6; ++attempt) {
        const std::size_t written =
            std::strftime(buffer.data(), buffer.size(), format.c_str(), &fields);
        if (written > 0) {
            return std::string(buffer.data(), written);
        }
        buffer.resize(buffer.size() * 2);
    }
    return {};
}

double days_between(std::int64_t from, std::int64_t to) {
    std::int64_t difference = 0;
    if (!__builtin_sub_overflow(to, from, &difference)) {
        return static_cast<double>(difference) / static_cast<double>(ticks_per_day);
    }
    // Only spans of more than 29,000 years get here, where a few ticks do not matter.
    return static_cast<double>((static_cast<long double>(to) - static_cast<long double>(from)) /
                               static_cast<long double>(ticks_per_day));
}

void set_clock_override(std::int64_t ticks) {
    clock_source& clock = source();
    clock.fixed_ticks.store(ticks);
    clock.offset.store(0);
    clock.fixed.store(true);
}

void advance_clock(std::int64_t ticks) {
    clock_source& clock = source();
    clock.offset.store(saturating_add(clock.offset.load(), ticks));
}

void advance_clock_days(double days) {
    const double ticks = std::round(days * static_cast<double>(ticks_per_day));
    // 2^63 as a double; anything at or past it saturates.
    constexpr double limit = 9223372036854775808.0;
    if (std::isnan(ticks)) {
        return;
    }
    if (ticks >= limit) {
        advance_clock(int64_max);
    } else if (ticks <= -limit) {
        advance_clock(int64_min);
    } else {
        advance_clock(static_cast<std::int64_t>(ticks));
    }
}

void reset_clock() {
    clock_source& clock = source();
    clock.fixed.store(false);
    clock.offset.store(0);
    clock.fixed_ticks.store(0);
}

}  // namespace engine
