/*
 * Hands the engine the builders of three tool scenes, each under a string name, after registering
 * the reskin widget templates.
 */
#include "engine/core/world.hpp"
#include "scenes/game_icon_generator_scene.hpp"
#include "scenes/game_icon_scene.hpp"
#include "scenes/registry.hpp"
#include "scenes/reskin_scene.hpp"
#include "scenes/reskin_widget_templates.hpp"

namespace scenes {

void register_tool_scenes() {
    register_reskin_widget_templates();
    engine::register_scene("reskin_scene", build_reskin_scene);
    // Only the function is passed, so no scene is built here; the name's spelling differs from the
    // builder's.
    engine::register_scene("GameIconGenerator", build_game_icon_generator_scene);
    engine::register_scene("GameIcon", build_game_icon_scene);
}

}  // namespace scenes
