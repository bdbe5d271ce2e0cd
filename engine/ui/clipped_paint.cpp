/*
 * Cuts unrotated quads to a window-pixel rectangle before they reach the painter. Both drawing
 * functions build the quad in local units and let cut_quad bring the clip into those units; they
 * then draw the quad as given, skip it, or draw the remaining piece from its lower-left corner.
 */
#include "engine/ui/clipped_paint.hpp"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

/// A quad in local units: x0..x1 from the left, y0..y1 from the bottom.
struct local_quad {
    float x0, y0, x1, y1;
};

enum class cut { whole, none, part };

/// Cuts `quad` to the part of `clip` it covers, in the quad's local units.
cut cut_quad(local_quad& quad, const affine2d& m, const std::optional<rect>& clip) {
    // With rotation or shear the clip is no upright box in local units, and a scale near zero
    // can't be divided by; such quads stay whole.
    if (!clip || std::fabs(m.b) > 1e-4f || std::fabs(m.c) > 1e-4f || std::fabs(m.a) < 1e-12f ||
        std::fabs(m.d) < 1e-12f) {
        return cut::whole;
    }
    float cx0 = (clip->x - m.tx) / m.a, cx1 = (clip->x + clip->w - m.tx) / m.a;
    float cy0 = (clip->y - m.ty) / m.d, cy1 = (clip->y + clip->h - m.ty) / m.d;
    // A negative scale turns the edges round: with d = -2, ty = 100 and a clip from 20 to 60, cy0
    // is 40 and cy1 is 20.
    if (cx0 > cx1) {
        std::swap(cx0, cx1);
    }
    if (cy0 > cy1) {
        std::swap(cy0, cy1);
    }
    if (quad.x0 >= cx0 && quad.x1 <= cx1 && quad.y0 >= cy0 && quad.y1 <= cy1) {
        return cut::whole;
    }
    local_quad inside{std::max(quad.x0, cx0), std::max(quad.y0, cy0), std::min(quad.x1, cx1),
                      std::min(quad.y1, cy1)};
    // Quads that merely touch the clip's edge have no area left and count as outside.
    if (inside.x0 >= inside.x1 || inside.y0 >= inside.y1) {
        return cut::none;
    }
    quad = inside;
    return cut::part;
}

local_quad quad_of(vec2 size, vec2 pivot) {
    const float x0 = -pivot.x * size.x, y0 = -pivot.y * size.y;
    return {x0, y0, x0 + size.x, y0 + size.y};
}

}  // namespace

void draw_texture_clipped(painter& p, const texture& tex, rect source, vec2 size, vec2 pivot,
                          const affine2d& to_pixels, color tint, const std::optional<rect>& clip) {
    const local_quad full = quad_of(size, pivot);
    local_quad shown = full;
    switch (cut_quad(shown, to_pixels, clip)) {
        case cut::whole:
            p.draw_texture(tex, source, size, pivot, to_pixels, tint);
            return;
        case cut::none:
            return;
        case cut::part:
            break;
    }
    // Texels follow the quad: u grows with x, v (top row first) grows as y falls.
    const float w = full.x1 - full.x0, h = full.y1 - full.y0;
    // For a quad 100 wide over 50 texels from 0, keeping the part from 25 to 75 gives u0 = 12.5
    // and u1 = 37.5.
    const float u0 = source.x + (shown.x0 - full.x0) / w * source.w;
    const float u1 = source.x + (shown.x1 - full.x0) / w * source.w;
    const float v0 = source.y + (full.y1 - shown.y1) / h * source.h;
    const float v1 = source.y + (full.y1 - shown.y0) / h * source.h;
    // The shift moves the origin to the piece's lower-left corner, so a zero pivot leaves it where
    // it lay in the full quad.
    p.draw_texture(tex, rect{u0, v0, u1 - u0, v1 - v0},
                   vec2{shown.x1 - shown.x0, shown.y1 - shown.y0}, vec2{0.0f, 0.0f},
                   to_pixels * affine2d::translation(shown.x0, shown.y0), tint);
}

void fill_rect_clipped(painter& p, vec2 size, vec2 pivot, const affine2d& to_pixels, color tint,
                       const std::optional<rect>& clip) {
    local_quad shown = quad_of(size, pivot);
    switch (cut_quad(shown, to_pixels, clip)) {
        case cut::whole:
            p.fill_rect(size, pivot, to_pixels, tint);
            return;
        case cut::none:
            return;
        case cut::part:
            break;
    }
    p.fill_rect(vec2{shown.x1 - shown.x0, shown.y1 - shown.y0}, vec2{0.0f, 0.0f},
                to_pixels * affine2d::translation(shown.x0, shown.y0), tint);
}

}  // namespace engine
