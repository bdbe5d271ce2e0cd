/*
 * Describes the six-card level as one constant spec, with a grid and control positions for both
 * orientations, and hands it to the shared level builder.
 */
#include "scenes/level_6_cards_scene.hpp"

#include "scenes/level_layout.hpp"

namespace scenes {

void build_level_6_cards_scene(engine::world& w, engine::object& root) {
    // Both grids hold exactly card_count cards (3 x 2 and 2 x 3). In landscape a card is 250 x
    // 1.25 = 312.5 units a side, so the spacing of 420 by 370 leaves gaps of 107.5 across and 57.5
    // down; a larger scale needs a larger spacing.
    const level_spec spec{
        .type = main_cards::SCENE_TYPE::SIX,
        .card_count = 6,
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
                     .back_position = {-390.0f, 880.0f}},
    };
    build_level_scene(w, root, spec);
}

}  // namespace scenes
