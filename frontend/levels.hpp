#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/color.hpp"
#include "engine/core/math.hpp"
#include "frontend/current_session.hpp"
#include "localization/localized.hpp"

// The game's levels, one row each: what the score keeper, the board, the stored scores, the
// start menu and the store's image steps know of a level. Plain data with no engine object, so
// that the image steps, which only open the levels through the menu, read the same rows. The
// names a row holds are the game's contract with its files and preferences.

/// A level, by its place in `levels` (the board's `main_cards::SCENE_TYPE`).
enum class level_type : std::int32_t { SIX = 0, TWELVE = 1, TWENTY = 2 };

/// How a level deals its pairs.
enum class deal_strategy {
    /// `ShufflStrategy6CardsRightAlwayes` for a player's first games (launch count 1, at most
    /// two level scenes opened in the process), the regular deal after them.
    helps_first_games,
    /// `RegularShufflStrategy` always.
    regular,
};

/// A level's button on the start menu.
struct level_button_row {
    /// The button's object under "main_canvas", as scripts and the image steps name it.
    std::string_view name;
    localized_strings_enum caption;
    /// The plate's tint as the scene builds it; the colour slot replaces it at the menu's start.
    engine::color plate;
    engine::color text;
    /// The `RunTimeReskinData` colour slot of the plate.
    std::string_view color_slot;
    /// Its centre on the wide (2048 × 1000) and the tall (1000 × 2048) canvas, design units.
    engine::vec2 wide;
    engine::vec2 tall;
};

/// One level of the game.
struct level_row {
    level_type type;
    /// The level's scene, as the menu loads it and the tool configuration lists it.
    std::string_view scene;
    int card_count;
    /// Points the score keeper takes for a mismatch.
    std::int32_t mismatch_cost;
    /// The preference that stores the level's score (integer).
    std::string_view score_key;
    /// The `RunTimeReskinData` colour slot of the card backs.
    std::string_view back_color_slot;
    level_button_row button;
    deal_strategy strategy;
    /// The session's counter of the level's openings.
    std::int32_t current_session::*opened_count;
};

namespace level_colors {
// Dark purple reads on the light (yellow) button, where white would not.
inline constexpr engine::color dark_text{0.31f, 0.18f, 0.29f, 1.0f};
}  // namespace level_colors

/// The levels, easiest first: the menu shows their buttons in this order.
inline constexpr std::array levels = {
    level_row{.type = level_type::SIX,
              .scene = "6_cards",
              .card_count = 6,
              .mismatch_cost = 10,
              // The easy level's key has always been "s10".
              .score_key = "s10",
              .back_color_slot = "Level6BackCardColor",
              .button = {.name = "easy",
                         .caption = localized_strings_enum::START_EAZY,
                         .plate = {0.93f, 0.88f, 0.13f, 1.0f},
                         .text = level_colors::dark_text,
                         .color_slot = "EasyBtnColor",
                         .wide = {0.0f, 95.0f},
                         .tall = {0.0f, 220.0f}},
              .strategy = deal_strategy::helps_first_games,
              .opened_count = &current_session::Cards6SceneOpenedCount},
    level_row{.type = level_type::TWELVE,
              .scene = "12_cards",
              .card_count = 12,
              .mismatch_cost = 10,
              .score_key = "s12",
              .back_color_slot = "Level12BackCardColor",
              .button = {.name = "normal",
                         .caption = localized_strings_enum::START_NORMAL,
                         .plate = {0.64f, 0.78f, 0.17f, 1.0f},
                         .text = engine::white,
                         .color_slot = "MediumBtnColor",
                         .wide = {0.0f, -85.0f},
                         .tall = {0.0f, 20.0f}},
              .strategy = deal_strategy::regular,
              .opened_count = &current_session::Cards12SceneOpenedCount},
    level_row{.type = level_type::TWENTY,
              .scene = "20_cards",
              .card_count = 20,
              .mismatch_cost = 5,
              .score_key = "s20",
              .back_color_slot = "Level20BackCardColor",
              .button = {.name = "hard",
                         .caption = localized_strings_enum::START_HARD,
                         .plate = {0.31f, 0.18f, 0.29f, 1.0f},
                         .text = engine::white,
                         .color_slot = "HardBtnColor",
                         .wide = {0.0f, -265.0f},
                         .tall = {0.0f, -180.0f}},
              .strategy = deal_strategy::regular,
              .opened_count = &current_session::Cards20SceneOpenedCount},
};

/// True when every row stands at the place its type names, so that a type indexes the table.
constexpr bool levels_are_in_type_order() {
    for (std::size_t i = 0; i < levels.size(); ++i) {
        if (static_cast<std::size_t>(levels[i].type) != i) {
            return false;
        }
    }
    return true;
}
static_assert(levels_are_in_type_order(), "a level's row must stand at the place of its type");

/// The row of `type`; null for a value outside the table (a scene may hold any number).
constexpr const level_row* level_of(level_type type) {
    const auto index = static_cast<std::size_t>(type);
    return index < levels.size() ? &levels[index] : nullptr;
}

/// The row of the level whose scene is `scene`; null for any other scene.
constexpr const level_row* level_of_scene(std::string_view scene) {
    for (const level_row& row : levels) {
        if (row.scene == scene) {
            return &row;
        }
    }
    return nullptr;
}
