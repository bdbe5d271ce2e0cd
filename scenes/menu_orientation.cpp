/*
 * Moves the start menu between a wide and a tall layout by setting the canvas size and the
 * position of each part and level button. It runs at start and on every update, but does its work
 * only when the window's shape differs from the one last arranged.
 */
#include "scenes/menu_orientation.hpp"

#include "engine/core/world.hpp"
#include "frontend/levels.hpp"

namespace scenes {
namespace {

using engine::vec2;

// Positions in design units, origin at the centre, y up; index 0 wide, 1 tall.
constexpr vec2 design_sizes[2] = {{2048.0f, 1000.0f}, {1000.0f, 2048.0f}};
// Columns follow the `part` enum, so reordering it means reordering both rows.
constexpr vec2 positions[2][menu_orientation::part_count] = {
    {{0, 325}, {760, -370}, {-944, 420}, {944, 420}, {-900, -385}},
    {{0, 600}, {0, -560}, {-420, 944}, {420, 944}, {-390, -560}},
};

}  // namespace

void menu_orientation::arrange_if_turned() {
    engine::world& w = get_world();
    // A square window counts as wide.
    const int now = w.screen_height() > w.screen_width() ? 1 : 0;
    // The initial −1 matches neither shape, so the first call gets through.
    if (now == _arranged) {
        return;
    }
    _arranged = now;
    w.set_design_size(design_sizes[now]);
    for (int i = 0; i < part_count; ++i) {
        if (parts[static_cast<std::size_t>(i)] != nullptr) {
            parts[static_cast<std::size_t>(i)]->set_local_position(
                {positions[now][i].x, positions[now][i].y, 0.0f});
        }
    }
    // Stops at the shorter list, so neither is read past its end.
    for (std::size_t i = 0; i < level_buttons.size() && i < levels.size(); ++i) {
        const engine::vec2 at = now == 1 ? levels[i].button.tall : levels[i].button.wide;
        if (level_buttons[i] != nullptr) {
            level_buttons[i]->set_local_position({at.x, at.y, 0.0f});
        }
    }
}

}  // namespace scenes
