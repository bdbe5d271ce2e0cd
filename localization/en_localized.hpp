/*
 * Supplies the English strings as literals turned into a new string on each call, so the table
 * holds no state and only the score needs formatting.
 */
#pragma once

#include "localization/localized.hpp"

/// The English texts.
class en_localized : public localized {
  public:
    std::string START_MEMORY_GAME() const override { return "Memory game"; }
    std::string START_EAZY() const override { return "Easy"; }
    std::string START_NORMAL() const override { return "Normal"; }
    std::string START_HARD() const override { return "Hard"; }
    std::string GAME_YOU_WON() const override { return "You\nWon"; }
    std::string RETE_US_HAVING_FUN() const override { return "Having Fun?"; }
    std::string RETE_US() const override { return "For More Games"; }
    std::string RATE_NOW() const override { return "Rate Now"; }
    std::string RATE_US_NEVER() const override { return "Never"; }
    std::string RATE_US_LATER() const override { return "Later"; }
    // The Arabic table repeats this caption and the next as its own literals, so a change here
    // does not reach it.
    std::string RATE_US_BTN_TOP() const override { return "Enjoying The Game?"; }
    std::string RATE_US_BTN_BOTTOM() const override { return "RATE US"; }
    std::string GAME_SCORE_WITH_NO(std::int32_t score) const override;
};
