#pragma once

// What the tree holds: the look compiled in from the data path's generated defaults. Tests of
// the boot fill and the menu read their expected colours through here, so that they hold for
// the shipped look and for any reskin fetched over assets/ alike.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/core/color.hpp"
#include "engine/formats/html_color.hpp"

namespace tree_look {

/// The colour a generated default spells. The hex forms ("#RGB", "#RGBA", "#RRGGBB",
/// "#RRGGBBAA") are decoded here digit by digit, so that a test does not check the product's
/// colour parser against itself; a colour name, which a props file may also hold, goes through
/// the parser. A text that is no colour fails the calling test, naming it.
inline engine::color colour_of(std::string_view text) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };
    if (text.empty() || text[0] != '#') {
        const engine::optional_color named = engine::parse_html_color(text);
        EXPECT_TRUE(named.has_value)
            << "the tree's generated default \"" << std::string(text) << "\" is no colour";
        return named.value;
    }
    const std::string_view digits = text.substr(1);
    const std::size_t per_channel = digits.size() > 4 ? 2 : 1;
    if (digits.size() != 3 && digits.size() != 4 && digits.size() != 6 && digits.size() != 8) {
        ADD_FAILURE() << "the tree's generated default \"" << std::string(text) << "\" has "
                      << digits.size() << " hex digits, not 3, 4, 6 or 8";
        return {};
    }
    float channels[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (std::size_t i = 0; i * per_channel < digits.size(); ++i) {
        int value = 0;
        for (std::size_t k = 0; k < per_channel; ++k) {
            const int d = digit(digits[i * per_channel + k]);
            if (d < 0) {
                ADD_FAILURE() << "the tree's generated default \"" << std::string(text)
                              << "\" holds a character that is not a hex digit";
                return {};
            }
            value = value * 16 + d;
        }
        // A single digit stands for itself twice: "#F80" is "#FF8800".
        channels[i] = static_cast<float>(per_channel == 1 ? value * 17 : value) / 255.0f;
    }
    return {channels[0], channels[1], channels[2], channels[3]};
}

}  // namespace tree_look
