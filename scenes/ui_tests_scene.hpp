#pragma once

#include "engine/core/world.hpp"

namespace scenes {

/// "ui_tests": the hidden test scene. Its "ui_tests_main" object holds the button that forces
/// the rate-us prompt open, the prompt itself as the child "rate_us", and a way back to the menu.
void build_ui_tests_scene(engine::world& w, engine::object& root);

}  // namespace scenes
