#pragma once

#include <cstdint>
#include <string_view>

#include "frontend/levels.hpp"

/// The state that must survive a restart: the launch count, the rate-us prompt's history and
/// the score of each level. A thin facade over the device's key-value preferences: every read
/// and write goes straight to them, and the object holds no fields. Main thread only.
class user_data {
  public:
    enum class RateUsParam { Never = 0, Later = 1 };
    /// A level's stored score, numbered as the level's row in `levels` (a level past the three
    /// named ones is its row's number); NONE is past the last row.
    enum class CARDS_GAME {
        SIX = 0,
        TWELVE = 1,
        TWENTY = 2,
        NONE = static_cast<int>(levels.size())
    };

    /// Number of processes that reached the start menu (integer).
    static constexpr std::string_view USER_SESSION = "us";
    /// Local time in ticks of the last answer other than Never; 0 means never ask again
    /// (64-bit decimal text).
    static constexpr std::string_view RATE_US_LAST_SHOWN = "rul";
    /// Times the rate-us prompt was answered or dismissed (integer).
    static constexpr std::string_view RATE_US_SHOWN_COUNT = "ruc";
    /// Level scores (integers) under each level's `score_key`; the 6-card level's key is "s10".
    static constexpr std::string_view SCORE_6 = levels[0].score_key;
    static constexpr std::string_view SCORE_12 = levels[1].score_key;
    static constexpr std::string_view SCORE_20 = levels[2].score_key;

    /// The process's instance, created on first use.
    static user_data& Instance();

    /// Fills what is missing: 0 under each integer key (the launch count, the prompt's count and
    /// every level's score) that is missing or holds -1, and the current time under "rul" when
    /// it is missing or holds "-1". `Instance` runs this once per process; a test may construct
    /// more to stand for a new process.
    user_data();

    /// "us" = GetUserSession() + 1, staying at the largest 32-bit value once there.
    void IncUserSession();
    int GetUserSession();
    /// The parsed "rul"; 0 when its text is not exactly a 64-bit decimal number.
    std::int64_t GetRateUsLastShown();
    int GetRateUsShownCount();
    /// True exactly when "rul" parses and is 0.
    bool IfRateUsIsNever();
    /// Later stores the current time under "rul", Never stores 0; both then add 1 to "ruc"
    /// (staying at the largest 32-bit value once there).
    void UpdateRateUs(RateUsParam param);
    /// Writes the level's score; NONE (or any other value) writes nothing.
    void SetScore(CARDS_GAME game, int score);
    /// The level's score, 0 when missing; NONE (or any other value) gives 0.
    int GetScore(CARDS_GAME game);

    /// Reads the text under `key` (the decimal text of `default_value` when missing) as a signed
    /// 64-bit decimal number: true and the number, or false and 0 when it does not parse.
    bool getLong(std::string_view key, std::int64_t& value, std::int64_t default_value);
    /// Writes the decimal text of `value` under `key`.
    void setLong(std::string_view key, std::int64_t value);
};
