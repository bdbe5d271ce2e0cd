#include "scenes/level_6_cards_scene.hpp"

#include "scenes/level_layout.hpp"

namespace scenes {

void build_level_6_cards_scene(engine::world& w, engine::object& root) {
    level_spec spec;
    spec.type = main_cards::SCENE_TYPE::SIX;
    spec.card_count = 6;
    spec.back_color = "#EAD848FF";
    // Three large cards a row, two rows.
    spec.landscape = {{2048.0f, 1000.0f},
                      {3, 2, 1.25f, {420.0f, 370.0f}, {0.0f, -20.0f}},
                      {850.0f, 420.0f},
                      {-930.0f, 420.0f}};
    spec.portrait = {{1000.0f, 2048.0f},
                     {2, 3, 1.3f, {400.0f, 420.0f}, {0.0f, -60.0f}},
                     {300.0f, 880.0f},
                     {-390.0f, 880.0f}};
    build_level_scene(w, root, spec);
}

}  // namespace scenes
