#pragma once

#include "engine/core/component.hpp"

namespace engine {

/// Sizes the sprite renderer on its object so that its picture covers the whole window, keeping
/// its proportions, however the window's shape differs from the design canvas (no letterbox).
class cover_screen : public component {
  public:
    void update() override;
};

}  // namespace engine
