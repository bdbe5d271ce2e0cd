#pragma once

#include <string>

#include "engine/core/object.hpp"

namespace scenes {

/// Side of a card in design units (the art is drawn at this size).
inline constexpr float card_size = 250.0f;

/// Builds a card holder named `name` at `position` (design units) with its "card_ui" child,
/// which carries the card, its collider, its faces inside the turning part and its burst.
engine::object& build_card_holder(engine::object& parent, const std::string& name,
                                  engine::vec2 position, float scale);

/// Registers the card holder as the template "Prefabs/card".
void register_card_template();

}  // namespace scenes
