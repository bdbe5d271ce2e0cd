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

/// Where a level's card holders stand: a grid centred on the canvas, in design units.
struct level_card_grid {
    int columns = 1;
    int rows = 1;
    /// Scale of each holder; a card is `card_size` (250) units at scale 1.
    float scale = 1.0f;
    /// Distance between the centres of neighbouring cards.
    engine::vec2 spacing{300.0f, 300.0f};
    /// The grid's centre, for room above it for the score and the back button.
    engine::vec2 centre{0.0f, 0.0f};
};

/// The layout of a level for one window shape: its design canvas, card grid and the places of
/// the score plate and the back button (design units, origin at the centre, y up).
struct level_arrangement {
    engine::vec2 design_size{2048.0f, 1000.0f};
    level_card_grid grid;
    engine::vec2 score_position;
    engine::vec2 back_position;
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
    /// The scene's own card back colour, as colour text ("#RRGGBBAA"); the slot's replaces it.
    const char* back_color;
    /// A wide window (and every test at 1280 × 720) uses the 2048 × 1000 canvas.
    level_arrangement landscape;
    /// A tall phone window turns the canvas to 1000 × 2048 and deals the cards in a taller grid.
    level_arrangement portrait;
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
              .opened_count = &current_session::Cards6SceneOpenedCount,
              .back_color = "#EAD848FF",
              // Three large cards a row, two rows.
              .landscape = {.design_size = {2048.0f, 1000.0f},
                            .grid = {.columns = 3,
                                     .rows = 2,
                                     .scale = 1.25f,
                                     .spacing = {420.0f, 370.0f},
                                     .centre = {0.0f, -20.0f}},
                            .score_position = {850.0f, 420.0f},
                            .back_position = {-930.0f, 420.0f}},
              .portrait = {.design_size = {1000.0f, 2048.0f},
                           .grid = {.columns = 2,
                                    .rows = 3,
                                    .scale = 1.3f,
                                    .spacing = {400.0f, 420.0f},
                                    .centre = {0.0f, -60.0f}},
                           .score_position = {300.0f, 880.0f},
                           .back_position = {-390.0f, 880.0f}}},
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
              .opened_count = &current_session::Cards12SceneOpenedCount,
              .back_color = "#7F943DFF",
              // Two rows of six across the width.
              .landscape = {.design_size = {2048.0f, 1000.0f},
                            .grid = {.columns = 6,
                                     .rows = 2,
                                     .scale = 1.1f,
                                     .spacing = {320.0f, 350.0f},
                                     .centre = {0.0f, -40.0f}},
                            .score_position = {850.0f, 420.0f},
                            .back_position = {-930.0f, 420.0f}},
              .portrait = {.design_size = {1000.0f, 2048.0f},
                           .grid = {.columns = 3,
                                    .rows = 4,
                                    .scale = 1.05f,
                                    .spacing = {310.0f, 330.0f},
                                    .centre = {0.0f, -60.0f}},
                           .score_position = {300.0f, 880.0f},
                           .back_position = {-390.0f, 880.0f}}},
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
              .opened_count = &current_session::Cards20SceneOpenedCount,
              .back_color = "#8F839EFF",
              // Four rows of five, using the whole height between the corners that hold the
              // controls.
              .landscape = {.design_size = {2048.0f, 1000.0f},
                            .grid = {.columns = 5,
                                     .rows = 4,
                                     .scale = 0.87f,
                                     .spacing = {252.0f, 236.0f},
                                     .centre = {0.0f, 0.0f}},
                            .score_position = {850.0f, 420.0f},
                            .back_position = {-930.0f, 420.0f}},
              .portrait = {.design_size = {1000.0f, 2048.0f},
                           .grid = {.columns = 4,
                                    .rows = 5,
                                    .scale = 0.88f,
                                    .spacing = {240.0f, 280.0f},
                                    .centre = {0.0f, -60.0f}},
                           .score_position = {300.0f, 880.0f},
                           .back_position = {-390.0f, 880.0f}}},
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
