/*
 * Keeps launch counts, level scores and the rating prompt's history in the device preferences,
 * caching nothing, so a read always asks the store again. The constructor seeds absent entries
 * first, which lets later reads tell a fresh install from a recorded answer. Counters are stored
 * as integers, while the prompt's 64-bit time travels as decimal text through `getLong` and
 * `setLong`.
 */
#include "frontend/user_data.hpp"

#include <climits>
#include <string>

#include "engine/platform/clock.hpp"
#include "engine/platform/preferences.hpp"
#include "engine/text/number_parse.hpp"

namespace {

// The stored counters would overflow past the largest 32-bit value; they stay there instead.
int plus_one(int value) {
    return value < INT_MAX ? value + 1 : INT_MAX;
}

// The level's key; empty for NONE or any value past the table.
std::string_view score_key(user_data::CARDS_GAME game) {
    // A negative value converts to a huge unsigned index, so the single bound check below rejects
    // both ends.
    const auto index = static_cast<std::size_t>(game);
    return index < levels.size() ? levels[index].score_key : std::string_view();
}

}  // namespace

user_data& user_data::Instance() {
    static user_data instance;
    return instance;
}

user_data::user_data() {
    engine::preferences& prefs = engine::preferences::instance();
    // -1 serves as the "missing" mark, so a stored count such as 5 survives a restart.
    auto fill_int = [&prefs](std::string_view key) {
        if (prefs.get_int(key, -1) == -1) {
            prefs.set_int(key, 0);
        }
    };
    fill_int(USER_SESSION);
    fill_int(RATE_US_SHOWN_COUNT);
    for (const level_row& level : levels) {
        fill_int(level.score_key);
    }
    // A "rul" that does not parse reads as 0 and is left as it is.
    std::int64_t last_shown = 0;
    // A missing key comes back as -1 and gets the current time; a stored 0 (Never) is neither, so
    // it stays.
    getLong(RATE_US_LAST_SHOWN, last_shown, -1);
    if (last_shown == -1) {
        setLong(RATE_US_LAST_SHOWN, engine::now_ticks());
    }
}

void user_data::IncUserSession() {
    engine::preferences::instance().set_int(USER_SESSION, plus_one(GetUserSession()));
}

int user_data::GetUserSession() {
    return engine::preferences::instance().get_int(USER_SESSION, 0);
}

std::int64_t user_data::GetRateUsLastShown() {
    std::int64_t value = 0;
    getLong(RATE_US_LAST_SHOWN, value, -1);
    return value;
}

int user_data::GetRateUsShownCount() {
    return engine::preferences::instance().get_int(RATE_US_SHOWN_COUNT, 0);
}

bool user_data::IfRateUsIsNever() {
    std::int64_t value = 0;
    // The parse result must be tested too: unreadable text also yields 0 and would otherwise pass
    // for Never.
    return getLong(RATE_US_LAST_SHOWN, value, -1) && value == 0;
}

void user_data::UpdateRateUs(RateUsParam param) {
    if (param == RateUsParam::Later) {
        setLong(RATE_US_LAST_SHOWN, engine::now_ticks());
    } else if (param == RateUsParam::Never) {
        setLong(RATE_US_LAST_SHOWN, 0);
    }
    // Both answers count, and the count is separate from the time, so Never's 0 does not erase it.
    engine::preferences::instance().set_int(RATE_US_SHOWN_COUNT, plus_one(GetRateUsShownCount()));
}

void user_data::SetScore(CARDS_GAME game, int score) {
    const std::string_view key = score_key(game);
    if (!key.empty()) {
        engine::preferences::instance().set_int(key, score);
    }
}

int user_data::GetScore(CARDS_GAME game) {
    const std::string_view key = score_key(game);
    return key.empty() ? 0 : engine::preferences::instance().get_int(key, 0);
}

bool user_data::getLong(std::string_view key, std::int64_t& value, std::int64_t default_value) {
    // The default passes through the same parser as stored text, so a missing key with default -1
    // returns true and -1.
    const std::string text =
        engine::preferences::instance().get_text(key, std::to_string(default_value));
    const auto parsed = engine::parse_int64(text);
    value = parsed.value_or(0);
    return parsed.has_value();
}

void user_data::setLong(std::string_view key, std::int64_t value) {
    engine::preferences::instance().set_text(key, std::to_string(value));
}
