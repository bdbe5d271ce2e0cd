/*
 * Places a box on screen through its owner's pixel transform: the hit test takes a pixel back into
 * local units, while the bounds carry the four corners forward.
 */
#include "engine/core/collider.hpp"

#include <algorithm>

#include "engine/core/object.hpp"

namespace engine {

bool box_collider::contains_pixel(vec2 pixel) const {
    const affine2d& m = owner().to_pixels();
    // A box seen edge-on (a card halfway through its turn) covers no pixel.
    if (std::fabs(m.a * m.d - m.b * m.c) < 1e-6f) {
        return false;
    }
    const vec2 local = m.inverse().apply(pixel);
    return std::fabs(local.x - offset.x) <= size.x * 0.5f &&
           std::fabs(local.y - offset.y) <= size.y * 0.5f;
}

// A turned box gives its enclosing upright rectangle: 10 by 10 pixels at 45 degrees reports about
// 14.1 by 14.1, wider than what contains_pixel accepts.
rect box_collider::pixel_bounds() const {
    const affine2d& m = owner().to_pixels();
    const float hx = size.x * 0.5f, hy = size.y * 0.5f;
    const vec2 corners[4] = {
        m.apply({offset.x - hx, offset.y - hy}), m.apply({offset.x + hx, offset.y - hy}),
        m.apply({offset.x + hx, offset.y + hy}), m.apply({offset.x - hx, offset.y + hy})};
    float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const auto& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace engine
