#pragma once

#include "engine/core/world.hpp"

namespace scenes {

/// The icon authoring scene "GameIconGenerator": the icon form (four pictures and four colours
/// of the app icon's quarters) generated into a scroll view, and its Play, Import and Export
/// actions with the form's messages, on a design canvas of 1280 × 720 units.
void build_game_icon_generator_scene(engine::world& w, engine::object& root);

}  // namespace scenes
