#pragma once

#include <optional>

#include "engine/core/object.hpp"

namespace engine {

/// The centre of the object's collider or of its button's rectangle in window pixels, or
/// nothing when the object takes no press.
std::optional<vec2> press_point(object& o);

/// The object's on-screen bounds in window pixels: its collider, its UI rectangle or its sprite.
std::optional<rect> screen_bounds(object& o);

}  // namespace engine
