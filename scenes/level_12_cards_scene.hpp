#pragma once

#include "engine/core/world.hpp"

namespace scenes {

/// "12_cards": the level of 12 cards.
void build_level_12_cards_scene(engine::world& w, engine::object& root);

}  // namespace scenes
