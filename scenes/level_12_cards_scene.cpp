#include "scenes/level_12_cards_scene.hpp"

#include "scenes/level_layout.hpp"

namespace scenes {

void build_level_12_cards_scene(engine::world& w, engine::object& root) {
    level_spec spec;
    spec.type = main_cards::SCENE_TYPE::TWELVE;
    spec.card_count = 12;
    spec.back_color = "#7F943DFF";
    // Two rows of six across the width.
    spec.landscape = {{2048.0f, 1000.0f},
                      {6, 2, 1.1f, {320.0f, 350.0f}, {0.0f, -40.0f}},
                      {850.0f, 420.0f},
                      {-930.0f, 420.0f}};
    spec.portrait = {{1000.0f, 2048.0f},
                     {3, 4, 1.05f, {310.0f, 330.0f}, {0.0f, -60.0f}},
                     {300.0f, 880.0f},
                     {-390.0f, 880.0f}};
    build_level_scene(w, root, spec);
}

}  // namespace scenes
