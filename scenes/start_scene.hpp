#pragma once

#include "engine/core/world.hpp"

namespace scenes {

/// "start_scene": the background, the boot object, the probe starter and the start menu.
void build_start_scene(engine::world& w, engine::object& root);

}  // namespace scenes
