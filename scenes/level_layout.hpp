#pragma once

#include <string>

#include "engine/core/color.hpp"
#include "engine/core/math.hpp"
#include "engine/core/world.hpp"
#include "frontend/levels.hpp"
#include "game/main_cards.hpp"

namespace scenes {

/// A level's grid and layouts are its row's (`frontend/levels.hpp`).
using card_grid = ::level_card_grid;
using level_arrangement = ::level_arrangement;

/// What tells the levels apart; a level of the table takes its row's (`spec_of`).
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

/// What the level scene of `row` is built from: its type, card count, back colour and layouts.
level_spec spec_of(const level_row& row);

/// Registers the scene of every row of `levels` under the row's scene name, each built by
/// build_level_scene from the row's spec.
void register_level_scenes();

}  // namespace scenes
