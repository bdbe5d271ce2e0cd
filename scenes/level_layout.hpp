#pragma once

#include <string>

#include "engine/core/color.hpp"
#include "engine/core/math.hpp"
#include "engine/core/world.hpp"
#include "game/main_cards.hpp"

namespace scenes {

/// Where a level's card holders stand: a grid centred on the canvas, in design units.
struct card_grid {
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
    card_grid grid;
    engine::vec2 score_position;
    engine::vec2 back_position;
};

/// What tells the three levels apart.
struct level_spec {
    main_cards::SCENE_TYPE type = main_cards::SCENE_TYPE::SIX;
    int card_count = 6;
    /// The scene's own card back colour, as colour text ("#RRGGBBAA").
    const char* back_color = "#FFFFFFFF";
    /// A wide window (and every test at 1280 × 720) uses the 2048 × 1000 canvas.
    level_arrangement landscape;
    /// A tall phone window turns the canvas to 1000 × 2048 and deals the cards in a taller grid.
    level_arrangement portrait;
};

/// The centre of card `index` (0 .. columns × rows − 1, row by row from the top left).
engine::vec2 card_position(const card_grid& grid, int index);

/// Builds a level scene under `root`: the level glue on the root, the background, the score
/// plate and text (before the board, so that the text hears the board's opening), the board
/// with its holders and sounds, the win show, the back button and the rate-us prompt.
void build_level_scene(engine::world& w, engine::object& root, const level_spec& spec);

}  // namespace scenes
