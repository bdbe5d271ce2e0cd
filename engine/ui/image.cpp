/*
 * Paints a UI rectangle as a plain tint, a stretched or fitted sprite, or a nine-slice. draw tests
 * for a missing sprite first, then for slicing, then for kept proportions, so a sliced image
 * ignores preserve_aspect. Each path goes through the clipped painting functions with the same
 * mask clip.
 */
#include "engine/ui/image.hpp"

#include <algorithm>

#include "engine/core/object.hpp"
#include "engine/ui/clipped_paint.hpp"

namespace engine {

void image::draw(painter& p) const {
    if (_rect == nullptr || !canvas_enabled() || tint.a <= 0.0f) {
        return;
    }
    vec2 size = _rect->size;
    const vec2 pivot = _rect->pivot;
    affine2d m = owner().to_pixels();
    const std::optional<rect> clip = clip_of(_mask);
    if (is_empty(sprite_ref)) {
        if (fill_when_empty) {
            fill_rect_clipped(p, size, pivot, m, tint, clip);
        }
        return;
    }
    if (type == fill::sliced) {
        draw_sliced(p, m, clip);
        return;
    }
    if (preserve_aspect) {
        const vec2 own = sprite_ref->size();
        // The smaller ratio fits both sides: a 200 x 100 sprite in a 100 x 100 rectangle gets s =
        // 0.5 and is drawn 100 x 50.
        const float s = std::min(size.x / own.x, size.y / own.y);
        const vec2 fitted{own.x * s, own.y * s};
        // Keep the fitted picture centred in the rectangle.
        const vec2 centre{(0.5f - pivot.x) * size.x, (0.5f - pivot.y) * size.y};
        m = m * affine2d::translation(centre.x, centre.y);
        draw_texture_clipped(p, *sprite_ref->get_texture(), sprite_ref->source(), fitted,
                             {0.5f, 0.5f}, m, tint, clip);
        return;
    }
    draw_texture_clipped(p, *sprite_ref->get_texture(), sprite_ref->source(), size, pivot, m, tint,
                         clip);
}

void image::draw_sliced(painter& p, const affine2d& m, const std::optional<rect>& clip) const {
    const vec2 size = _rect->size;
    const vec2 pivot = _rect->pivot;
    const rect src = sprite_ref->source();
    // Borders in units, shrunk together when two of them do not fit the rectangle.
    float left = border.left * border_scale, right = border.right * border_scale;
    float bottom = border.bottom * border_scale, top = border.top * border_scale;
    // Borders of 30 and 30 in a width of 40 get s = 2/3 and become 20 each, which leaves no middle
    // column. The test for a positive sum keeps zero out of the division.
    if (left + right > size.x && left + right > 0.0f) {
        const float s = size.x / (left + right);
        left *= s;
        right *= s;
    }
    if (bottom + top > size.y && bottom + top > 0.0f) {
        const float s = size.y / (bottom + top);
        bottom *= s;
        top *= s;
    }
    const float x0 = -pivot.x * size.x, y0 = -pivot.y * size.y;
    // A width of 100 with pivot 0.5 and borders of 10 gives -50, -40, 40 and 50.
    const float xs[4] = {x0, x0 + left, x0 + size.x - right, x0 + size.x};
    const float ys[4] = {y0, y0 + bottom, y0 + size.y - top, y0 + size.y};
    // Texel columns left to right, texel rows bottom to top (texels count from the top row).
    const float us[4] = {src.x, src.x + border.left, src.x + src.w - border.right, src.x + src.w};
    const float vs[4] = {src.y + src.h, src.y + src.h - border.bottom, src.y + border.top, src.y};
    const texture& tex = *sprite_ref->get_texture();
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const float w = xs[col + 1] - xs[col], h = ys[row + 1] - ys[row];
            // vs falls as the row rises, so its difference is taken the other way round.
            const float tw = us[col + 1] - us[col], th = vs[row] - vs[row + 1];
            // A zero border or a squeezed-out middle leaves an empty cell, which is skipped.
            if (w <= 0.0f || h <= 0.0f || tw <= 0.0f || th <= 0.0f) {
                continue;
            }
            // The source starts at vs[row + 1], the cell's upper texel row, while the quad starts
            // at its lower-left corner.
            draw_texture_clipped(p, tex, rect{us[col], vs[row + 1], tw, th}, vec2{w, h},
                                 vec2{0.0f, 0.0f}, m * affine2d::translation(xs[col], ys[row]),
                                 tint, clip);
        }
    }
}

}  // namespace engine
