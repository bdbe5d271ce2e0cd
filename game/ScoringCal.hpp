#pragma once

#include <cstdint>

#include "engine/core/event.hpp"
#include "frontend/user_data.hpp"
#include "game/main_cards.hpp"

/// Raised with the score before and after a change.
using ScoreChangedHandler = engine::event<std::int32_t, std::int32_t>;

/// The process-wide score keeper: each level's running score grows by 10 for a pair found and
/// shrinks by a level-dependent amount for a mismatch, never below 0 (nor past the largest
/// 32-bit value), and is saved on the device after every change. A save the device cannot take
/// at once is kept by the preferences and read back from there, so the next deal goes on from
/// the session's score, and it reaches the file as soon as the file takes saves again. Main
/// thread only.
class ScoringCal {
  public:
    /// The keeper, created on first use and kept until the process ends.
    static ScoringCal& Instance();

    /// Raised after every change of the score, and once at `init`.
    ScoreChangedHandler ScoreChanged;
    /// Points added for a match.
    static constexpr std::int32_t _points_for_right = 10;
    /// Points taken for a mismatch, the level's `mismatch_cost` (frontend/levels.hpp): 10 on the
    /// 6- and 12-card levels, 5 on the 20-card level.
    std::int32_t _points_for_worng = 10;
    /// The current level's score; setting it directly raises and saves nothing.
    std::int32_t Score = 0;
    main_cards::SCENE_TYPE _type = main_cards::SCENE_TYPE::SIX;

    /// Takes the level's mismatch cost and stored score and announces the score as a change
    /// from 0. `cards_count` is not used.
    void init(int cards_count, main_cards::SCENE_TYPE type);
    /// A pair was found: +10 (staying at the largest 32-bit value once there), saved, raised.
    void UserRight();
    /// A mismatch was charged: the points for it taken, never below 0, saved, raised (also
    /// when the score did not change).
    void UserWrong();

    static user_data::CARDS_GAME _convertGameType(main_cards::SCENE_TYPE type);

  private:
    void save_and_raise(std::int32_t old_score);
};
