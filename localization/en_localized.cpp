/*
 * Formats the English score as plain ungrouped decimal text, such as "1250".
 */
#include "localization/en_localized.hpp"

#include <fmt/format.h>

std::string en_localized::GAME_SCORE_WITH_NO(std::int32_t score) const {
    return fmt::format("{0}", score);
}
