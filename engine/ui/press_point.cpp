/*
 * Turns an object into window-pixel positions: a point to press it at, and the rectangle it
 * covers. Both functions try the collider first and fall back on UI or sprite data, returning
 * nothing when no source fits.
 */
#include "engine/ui/press_point.hpp"

#include <algorithm>

#include "engine/core/collider.hpp"
#include "engine/core/world.hpp"
#include "engine/render/sprite_renderer.hpp"
#include "engine/ui/ui_element.hpp"

namespace engine {

std::optional<vec2> press_point(object& o) {
    o.get_world().update_transforms();
    if (auto* col = o.get_component<box_collider>()) {
        return col->pixel_bounds().center();
    }
    // A rectangle alone is not enough here: a plain picture or label has one too, yet takes no
    // press.
    if (o.get_component<press_target>() != nullptr) {
        if (auto* r = o.get_component<ui_rect>()) {
            return r->pixel_bounds().center();
        }
    }
    return std::nullopt;
}

// Runs no transform pass itself, unlike press_point, so the result is as current as the last pass.
std::optional<rect> screen_bounds(object& o) {
    if (auto* col = o.get_component<box_collider>()) {
        return col->pixel_bounds();
    }
    if (auto* r = o.get_component<ui_rect>()) {
        return r->pixel_bounds();
    }
    if (auto* s = o.get_component<sprite_renderer>(); s != nullptr && !is_empty(s->sprite_ref)) {
        const vec2 size = s->size.value_or(s->sprite_ref->size());
        const vec2 pivot = s->sprite_ref->pivot();
        const affine2d& m = o.to_pixels();
        // Opposite corners around the pivot: a 100 by 50 sprite with a centred pivot gives (-50,
        // -25) and (50, 25). The transform may flip an axis, hence the min and abs below.
        const vec2 a = m.apply({-pivot.x * size.x, -pivot.y * size.y});
        const vec2 b = m.apply({(1 - pivot.x) * size.x, (1 - pivot.y) * size.y});
        return rect{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x),
                    std::abs(b.y - a.y)};
    }
    return std::nullopt;
}

}  // namespace engine
