/*
 * Supplies one language's texts by overriding the getters of the base class. The inline getters
 * build a new std::string from a literal on each call, so the caller owns the result and the class
 * keeps no state.
 */
#pragma once

#include "localization/localized.hpp"

/// The Russian texts; the rate button keeps its English caption.
class ru_localized : public localized {
  public:
    std::string START_MEMORY_GAME() const override { return "Карты памяти"; }
    std::string START_EAZY() const override { return "легко"; }
    std::string START_NORMAL() const override { return "Нормальный"; }
    std::string START_HARD() const override { return "Жесткий"; }
    std::string GAME_YOU_WON() const override { return "Вау"; }
    std::string RETE_US_HAVING_FUN() const override { return "Веселиться?"; }
    std::string RETE_US() const override { return "оцените нас"; }
    std::string RATE_NOW() const override { return "Оценить сейчас"; }
    std::string RATE_US_NEVER() const override { return "Никогда"; }
    std::string RATE_US_LATER() const override { return "Позже"; }
    std::string RATE_US_BTN_TOP() const override { return "Enjoying The Game?"; }
    std::string RATE_US_BTN_BOTTOM() const override { return "RATE US"; }
    // Defined out of line, which keeps the formatting library out of this header.
    std::string GAME_SCORE_WITH_NO(std::int32_t score) const override;
};
