/*
 * Each update resizes a sprite to the smallest size that fills the window, measured in design
 * units.
 */
#include "engine/render/cover_screen.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/render/sprite_renderer.hpp"

namespace engine {

void cover_screen::update() {
    auto* r = owner().get_component<sprite_renderer>();
    if (r == nullptr || is_empty(r->sprite_ref)) {
        return;
    }
    const world& w = get_world();
    const float units_per_pixel = 1.0f / std::fabs(w.design_to_pixels().a);
    const float visible_w = static_cast<float>(w.screen_width()) * units_per_pixel;
    const float visible_h = static_cast<float>(w.screen_height()) * units_per_pixel;
    const vec2 own = r->sprite_ref->size();
    // The larger ratio wins so that neither side falls short: a 100x50 picture over a 200x200 view
    // takes 4 and becomes 400x200.
    const float s = std::max(visible_w / own.x, visible_h / own.y);
    r->size = vec2{own.x * s, own.y * s};
}

}  // namespace engine
