#include "scenes/registry.hpp"

#include "engine/core/world.hpp"
#include "scenes/card_template.hpp"
#include "scenes/level_12_cards_scene.hpp"
#include "scenes/level_20_cards_scene.hpp"
#include "scenes/level_6_cards_scene.hpp"
#include "scenes/start_scene.hpp"
#include "scenes/ui_tests_scene.hpp"
#if MEMORY_TOOLS
#include "scenes/game_icon_generator_scene.hpp"
#include "scenes/game_icon_scene.hpp"
#include "scenes/reskin_scene.hpp"
#include "scenes/reskin_widget_templates.hpp"
#endif

namespace scenes {

void register_all() {
    register_card_template();
    engine::register_scene("start_scene", build_start_scene);
    engine::register_scene("6_cards", build_level_6_cards_scene);
    engine::register_scene("12_cards", build_level_12_cards_scene);
    engine::register_scene("20_cards", build_level_20_cards_scene);
    engine::register_scene("ui_tests", build_ui_tests_scene);
#if MEMORY_TOOLS
    // The authoring forms: desktop tools, not in a build for the web or a phone.
    register_reskin_widget_templates();
    engine::register_scene("reskin_scene", build_reskin_scene);
    engine::register_scene("GameIconGenerator", build_game_icon_generator_scene);
    engine::register_scene("GameIcon", build_game_icon_scene);
#endif
}

}  // namespace scenes
