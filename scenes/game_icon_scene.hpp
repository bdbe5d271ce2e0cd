#pragma once

#include "engine/core/world.hpp"

namespace scenes {

/// The icon preview "GameIcon" on a design canvas of 512 × 512 units: the four quarters (a
/// colour element with a picture element on it each), the mask in the key colour over them,
/// the capture button and a line for its outcome.
void build_game_icon_scene(engine::world& w, engine::object& root);

}  // namespace scenes
