/*
 * Counts level openings for the process: the named methods hand a member pointer to SceneOpened,
 * and the total follows the pointers held by the rows of `levels`, so it covers exactly the
 * counters those rows name.
 */
#include "frontend/current_session.hpp"

#include <algorithm>
#include <limits>

#include "frontend/levels.hpp"

namespace {

constexpr std::int32_t int32_max = std::numeric_limits<std::int32_t>::max();

// Stops at the limit because incrementing past it would be signed overflow, which is undefined.
void count_one(std::int32_t& counter) {
    if (counter < int32_max) {
        ++counter;
    }
}

}  // namespace

current_session& current_session::Instance() {
    static current_session instance;
    return instance;
}

void current_session::Cards6SceneOpenedCountOpened() {
    SceneOpened(&current_session::Cards6SceneOpenedCount);
}
void current_session::Cards12SceneOpenedCountOpened() {
    SceneOpened(&current_session::Cards12SceneOpenedCount);
}
void current_session::Cards20SceneOpenedCountOpened() {
    SceneOpened(&current_session::Cards20SceneOpenedCount);
}
void current_session::SceneOpened(std::int32_t current_session::*counter) {
    count_one(this->*counter);
}

std::int32_t current_session::CardsSceneOpenedCount() const {
    // The counters are writable, so their sum is taken wide and capped rather than overflowing.
    std::int64_t sum = 0;
    for (const level_row& row : levels) {
        sum += this->*row.opened_count;
    }
    // Three counters at 2147483647 sum to 6442450941, which the clamp brings back to 2147483647.
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(), int32_max));
}
