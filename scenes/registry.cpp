#include "scenes/registry.hpp"

#include "engine/core/world.hpp"
#include "scenes/card_template.hpp"
#include "scenes/level_layout.hpp"
#include "scenes/start_scene.hpp"
#include "scenes/ui_tests_scene.hpp"

namespace scenes {

void register_all() {
    register_card_template();
    engine::register_scene("start_scene", build_start_scene);
    register_level_scenes();
    engine::register_scene("ui_tests", build_ui_tests_scene);
#if MEMORY_TOOLS
    // The authoring forms: desktop tools, not in the game's build for the web or a phone.
    register_tool_scenes();
#endif
}

}  // namespace scenes
