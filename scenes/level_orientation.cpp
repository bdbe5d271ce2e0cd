/*
 * On start and on every update, compares the window's height with its width and, when the shape
 * differs from the remembered one, switches the canvas and moves the cards, score and back button
 * to match.
 */
#include "scenes/level_orientation.hpp"

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"

namespace scenes {

void level_orientation::arrange_if_turned() {
    engine::world& w = get_world();
    // Only a strictly greater height counts as tall, so a square window gets the landscape layout.
    const shape now = w.screen_height() > w.screen_width() ? shape::tall : shape::wide;
    if (now == _arranged) {
        return;
    }
    // The initial value none matches neither shape, so the first call gets past the check and
    // arranges.
    _arranged = now;
    arrange(now == shape::tall ? spec.portrait : spec.landscape);
}

void level_orientation::arrange(const level_arrangement& a) {
    get_world().set_design_size(a.design_size);
    if (board != nullptr) {
        // Child order is card order: child i takes grid cell i, so the board must hold nothing but
        // card holders.
        for (std::size_t i = 0; i < board->child_count(); ++i) {
            engine::object& holder = *board->child(i);
            const engine::vec2 p = card_position(a.grid, static_cast<int>(i));
            holder.set_local_position({p.x, p.y, 0.0f});
            holder.set_local_scale({a.grid.scale, a.grid.scale, 1.0f});
        }
    }
    for (engine::object* o : {score_plate, score_text}) {
        if (o != nullptr) {
            o->set_local_position({a.score_position.x, a.score_position.y, 0.0f});
        }
    }
    if (back_button != nullptr) {
        back_button->set_local_position({a.back_position.x, a.back_position.y, 0.0f});
    }
}

}  // namespace scenes
