/*
 * Describes the twenty-card level as one constant spec, with a grid and control positions for both
 * orientations, and hands it to the shared level builder.
 */
#include "scenes/level_20_cards_scene.hpp"

#include "scenes/level_layout.hpp"

namespace scenes {

void build_level_20_cards_scene(engine::world& w, engine::object& root) {
    // Both grids hold exactly card_count cards (5 x 4 and 4 x 5). In landscape a card is 250 x
    // 0.87 = 217.5 units a side, so the rows, 236 apart, have gaps of 18.5, and the top edge lies
    // at 354 + 108.75 = 462.75 of 500: there is little room to enlarge.
    const level_spec spec{
        .type = main_cards::SCENE_TYPE::TWENTY,
        .card_count = 20,
        .back_color = "#8F839EFF",
        // Four rows of five, using the whole height between the corners that hold the controls.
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
                     .back_position = {-390.0f, 880.0f}},
    };
    build_level_scene(w, root, spec);
}

}  // namespace scenes
