#pragma once

#include "engine/core/world.hpp"

namespace scenes {

/// "20_cards": the level of 20 cards.
void build_level_20_cards_scene(engine::world& w, engine::object& root);

}  // namespace scenes
