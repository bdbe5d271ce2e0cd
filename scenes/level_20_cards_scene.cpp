#include "scenes/level_20_cards_scene.hpp"

#include "scenes/level_layout.hpp"

namespace scenes {

void build_level_20_cards_scene(engine::world& w, engine::object& root) {
    level_spec spec;
    spec.type = main_cards::SCENE_TYPE::TWENTY;
    spec.card_count = 20;
    spec.back_color = "#8F839EFF";
    // Four rows of five, using the whole height between the corners that hold the controls.
    spec.landscape = {{2048.0f, 1000.0f},
                      {5, 4, 0.87f, {252.0f, 236.0f}, {0.0f, 0.0f}},
                      {850.0f, 420.0f},
                      {-930.0f, 420.0f}};
    spec.portrait = {{1000.0f, 2048.0f},
                     {4, 5, 0.88f, {240.0f, 280.0f}, {0.0f, -60.0f}},
                     {300.0f, 880.0f},
                     {-390.0f, 880.0f}};
    build_level_scene(w, root, spec);
}

}  // namespace scenes
