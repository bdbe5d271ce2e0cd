/*
 * Formats the score as bare decimal digits, without label or grouping.
 */
#include "localization/ru_localized.hpp"

#include <fmt/format.h>

std::string ru_localized::GAME_SCORE_WITH_NO(std::int32_t score) const {
    return fmt::format("{0}", score);
}
