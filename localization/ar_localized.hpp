#pragma once

#include <string_view>

#include "localization/localized.hpp"

/// The Arabic texts, shaped for left-to-right drawing; the rate button keeps its English
/// caption, unshaped.
class ar_localized : public localized {
  public:
    ar_localized();

    /// The text shaped (joined presentation forms, each line in visual order), diacritic marks
    /// left out and the digits 0 to 9 written as U+0660 to U+0669.
    static std::string fix(std::string_view text);

    std::string START_MEMORY_GAME() const override { return _start_memory_game; }
    std::string START_EAZY() const override { return _start_eazy; }
    std::string START_NORMAL() const override { return _start_normal; }
    std::string START_HARD() const override { return _start_hard; }
    std::string GAME_YOU_WON() const override { return _game_you_won; }
    std::string RETE_US_HAVING_FUN() const override { return _rete_us_having_fun; }
    std::string RETE_US() const override { return _rete_us; }
    std::string RATE_NOW() const override { return _rate_now; }
    std::string RATE_US_NEVER() const override { return _rate_us_never; }
    std::string RATE_US_LATER() const override { return _rate_us_later; }
    std::string RATE_US_BTN_TOP() const override { return "Enjoying The Game?"; }
    std::string RATE_US_BTN_BOTTOM() const override { return "RATE US"; }
    std::string GAME_SCORE_WITH_NO(std::int32_t score) const override;

  private:
    // The fixed texts are shaped once, when the table is made.
    std::string _start_memory_game;
    std::string _start_eazy;
    std::string _start_normal;
    std::string _start_hard;
    std::string _game_you_won;
    std::string _rete_us_having_fun;
    std::string _rete_us;
    std::string _rate_now;
    std::string _rate_us_never;
    std::string _rate_us_later;
};
