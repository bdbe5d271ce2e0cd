#pragma once

#include "engine/core/world.hpp"

namespace scenes {

/// "6_cards": the level of 6 cards.
void build_level_6_cards_scene(engine::world& w, engine::object& root);

}  // namespace scenes
