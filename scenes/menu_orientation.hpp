#pragma once

#include <array>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/object.hpp"

namespace scenes {

/// Arranges the start menu for the window's shape: the landscape canvas (2048 × 1000) on a wide
/// window, a portrait one (1000 × 2048) on a tall window, switching when the window turns.
class menu_orientation : public engine::component {
  public:
    /// The menu's parts, in the order of the position tables.
    enum part { title, rate, hidden_1, hidden_2, sound, part_count };
    std::array<engine::object*, part_count> parts{};
    /// The levels' buttons, in the order of `levels`, placed where their rows say.
    std::vector<engine::object*> level_buttons;

    void start() override { arrange_if_turned(); }
    void update() override { arrange_if_turned(); }

  private:
    void arrange_if_turned();
    int _arranged = -1;  // 0 wide, 1 tall
};

}  // namespace scenes
