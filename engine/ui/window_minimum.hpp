#pragma once

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"

namespace engine {

/// Asks for a window at least `size` pixels when its scene starts (a form laid out for it, back
/// from a scene that made the window smaller); a larger window is left as it is. Headless runs
/// and windows that cannot resize keep their size.
class window_minimum : public component {
  public:
    vec2 size{1280.0f, 720.0f};  // pixels

    window_minimum() = default;
    explicit window_minimum(vec2 minimum) : size(minimum) {}

    void start() override;
};

}  // namespace engine
