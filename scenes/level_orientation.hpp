#pragma once

#include <vector>

#include "engine/core/component.hpp"
#include "scenes/level_layout.hpp"

namespace scenes {

/// Arranges a level for the window's shape: the landscape layout on a wide window, the portrait
/// one (the canvas turned to 1000 × 2048) on a tall one, switching when the window turns.
class level_orientation : public engine::component {
  public:
    level_spec spec;
    // Set by the level builder; all belong to the same scene.
    engine::object* board = nullptr;
    engine::object* score_plate = nullptr;
    engine::object* score_text = nullptr;
    engine::object* back_button = nullptr;

    void start() override { arrange_if_turned(); }
    void update() override { arrange_if_turned(); }

    /// True while the portrait layout is in use.
    bool portrait() const { return _arranged == shape::tall; }

  private:
    enum class shape { none, wide, tall };
    void arrange_if_turned();
    void arrange(const level_arrangement& a);

    shape _arranged = shape::none;
};

}  // namespace scenes
