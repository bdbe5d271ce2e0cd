#include "game/ScoringCal.hpp"

#include <algorithm>
#include <limits>

ScoringCal& ScoringCal::Instance() {
    static ScoringCal instance;
    return instance;
}

user_data::CARDS_GAME ScoringCal::_convertGameType(main_cards::SCENE_TYPE type) {
    // The stored scores number the levels as their rows do.
    return level_of(type) != nullptr ? static_cast<user_data::CARDS_GAME>(type)
                                     : user_data::CARDS_GAME::NONE;
}

void ScoringCal::init(int cards_count, main_cards::SCENE_TYPE type) {
    (void)cards_count;
    if (const level_row* level = level_of(type)) {
        _points_for_worng = level->mismatch_cost;
    }
    Score = user_data::Instance().GetScore(_convertGameType(type));
    _type = type;
    ScoreChanged.raise(0, Score);
}

void ScoringCal::UserRight() {
    const std::int32_t old = Score;
    // Summed in 64 bits: at the top of the 32-bit range the score stays there.
    const std::int64_t sum = std::int64_t{old} + _points_for_right;
    Score = static_cast<std::int32_t>(
        std::min<std::int64_t>(sum, std::numeric_limits<std::int32_t>::max()));
    save_and_raise(old);
}

void ScoringCal::UserWrong() {
    const std::int32_t old = Score;
    // In 64 bits, so that no score written from outside can wrap below the 32-bit range.
    const std::int64_t rest = std::int64_t{old} - _points_for_worng;
    // With a score of 5 and a penalty of 10 the rest is -5, which is stored as 0 and raised as 5
    // to 0.
    Score = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(rest, 0, std::numeric_limits<std::int32_t>::max()));
    save_and_raise(old);
}

void ScoringCal::save_and_raise(std::int32_t old_score) {
    user_data::Instance().SetScore(_convertGameType(_type), Score);
    ScoreChanged.raise(old_score, Score);
}
