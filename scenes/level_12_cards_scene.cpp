/*
 * Describes the twelve-card level as one constant spec, with a grid and control positions for both
 * orientations, and hands it to the shared level builder.
 */
#include "scenes/level_12_cards_scene.hpp"

#include "scenes/level_layout.hpp"

namespace scenes {

void build_level_12_cards_scene(engine::world& w, engine::object& root) {
    // Both grids hold exactly card_count cards (6 x 2 and 3 x 4). In landscape a card is 250 x 1.1
    // = 275 units wide, so a spacing of 320 leaves gaps of 45, and the outer edges reach 937.5 of
    // the 1024 units on either side.
    const level_spec spec{
        .type = main_cards::SCENE_TYPE::TWELVE,
        .card_count = 12,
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
                     .back_position = {-390.0f, 880.0f}},
    };
    build_level_scene(w, root, spec);
}

}  // namespace scenes
