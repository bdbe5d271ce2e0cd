#pragma once

#include "engine/core/world.hpp"

namespace scenes {

/// The authoring scene "reskin_scene": the studio's title, the game form generated into a
/// scroll view, and the Play, Import and Export actions with the form's messages, on a design
/// canvas of 1280 × 720 units.
void build_reskin_scene(engine::world& w, engine::object& root);

}  // namespace scenes
