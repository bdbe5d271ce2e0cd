#include "engine/ui/image.hpp"

#include <algorithm>

#include "engine/core/object.hpp"

namespace engine {

void image::draw(painter& p) const {
    if (_rect == nullptr || !canvas_enabled() || tint.a <= 0.0f) {
        return;
    }
    vec2 size = _rect->size;
    const vec2 pivot = _rect->pivot;
    affine2d m = owner().to_pixels();
    if (is_empty(sprite_ref)) {
        p.fill_rect(size, pivot, m, tint);
        return;
    }
    if (preserve_aspect) {
        const vec2 own = sprite_ref->size();
        const float s = std::min(size.x / own.x, size.y / own.y);
        const vec2 fitted{own.x * s, own.y * s};
        // Keep the fitted picture centred in the rectangle.
        const vec2 centre{(0.5f - pivot.x) * size.x, (0.5f - pivot.y) * size.y};
        m = m * affine2d::translation(centre.x, centre.y);
        p.draw_texture(*sprite_ref->get_texture(), sprite_ref->source(), fitted, {0.5f, 0.5f}, m,
                       tint);
        return;
    }
    p.draw_texture(*sprite_ref->get_texture(), sprite_ref->source(), size, pivot, m, tint);
}

}  // namespace engine
