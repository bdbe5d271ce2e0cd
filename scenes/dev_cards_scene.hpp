#pragma once

#include "engine/core/world.hpp"

namespace scenes {

/// A table of a few cards that turn when clicked, for trying the engine out.
void build_dev_cards_scene(engine::world& w, engine::object& root);

}  // namespace scenes
