#pragma once

#include <cstdint>
#include <string>

/// The strings a `localized_text` can show, in the scene's numbering.
enum class localized_strings_enum : std::int32_t {
    START_MEMORY_GAME = 0,
    START_EAZY = 1,
    START_NORMAL = 2,
    START_HARD = 3,
    GAME_YOU_WON = 4,
    RETE_US_HAVING_FUN = 5,
    RATE_PLS = 6,  // the table's RETE_US
    RATE_NOW = 7,
    RATE_US_NEVER = 8,
    RATE_US_LATER = 9,
    RATE_US_BTN_TOP = 10,
    RATE_US_BTN_BOTTOM = 11,
};

/// One language's string table: the start menu, the win text, the rate-us dialog and the score.
/// Every text is UTF-8, ready to draw left to right (Arabic comes shaped).
class localized {
  public:
    virtual ~localized() = default;

    virtual std::string START_MEMORY_GAME() const = 0;
    virtual std::string START_EAZY() const = 0;
    virtual std::string START_NORMAL() const = 0;
    virtual std::string START_HARD() const = 0;
    /// Two lines in English and Arabic ('\n' between them), one word in Russian.
    virtual std::string GAME_YOU_WON() const = 0;
    virtual std::string RETE_US_HAVING_FUN() const = 0;
    virtual std::string RETE_US() const = 0;
    virtual std::string RATE_NOW() const = 0;
    virtual std::string RATE_US_NEVER() const = 0;
    virtual std::string RATE_US_LATER() const = 0;
    virtual std::string RATE_US_BTN_TOP() const = 0;
    virtual std::string RATE_US_BTN_BOTTOM() const = 0;
    /// The score as decimal text, a minus sign before a negative one.
    virtual std::string GAME_SCORE_WITH_NO(std::int32_t score) const = 0;
};
