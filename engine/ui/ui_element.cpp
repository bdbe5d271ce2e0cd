/*
 * Places UI rectangles in window pixels, cuts them by the masks above them and links graphics to
 * their canvas. The awake methods look up rectangle, canvas and mask once and keep plain pointers,
 * while bounds and clips are computed anew on each call. A clip is built by walking outwards
 * through the enclosing masks.
 */
#include "engine/ui/ui_element.hpp"

#include <algorithm>

#include "engine/core/object.hpp"

namespace engine {

rect ui_rect::pixel_bounds() const {
    const affine2d& m = owner().to_pixels();
    const float x0 = -pivot.x * size.x, x1 = x0 + size.x;
    const float y0 = -pivot.y * size.y, y1 = y0 + size.y;
    const vec2 a = m.apply({x0, y0}), b = m.apply({x1, y1});
    const vec2 c = m.apply({x0, y1}), d = m.apply({x1, y0});
    // A turned rectangle needs all four corners: a 100 by 100 one at 45 degrees gets bounds about
    // 141 wide.
    const float left = std::min({a.x, b.x, c.x, d.x}), right = std::max({a.x, b.x, c.x, d.x});
    const float top = std::min({a.y, b.y, c.y, d.y}), bottom = std::max({a.y, b.y, c.y, d.y});
    return {left, top, right - left, bottom - top};
}

bool ui_rect::contains_pixel(vec2 pixel) const {
    return pixel_bounds().contains(pixel);
}

void rect_mask::awake() {
    _rect = owner().get_component<ui_rect>();
    // The search starts at the parent because mask_of includes the object itself; a mask that
    // found itself would make pixel_clip recurse without end.
    _outer = owner().parent() != nullptr ? mask_of(*owner().parent()) : nullptr;
}

std::optional<rect> rect_mask::pixel_clip() const {
    std::optional<rect> clip = clip_of(_outer);
    // A disabled mask drops only its own cut; the outer ones still apply.
    if (!enabled || _rect == nullptr) {
        return clip;
    }
    const rect own = _rect->pixel_bounds();
    if (!clip) {
        return own;
    }
    const float left = std::max(own.x, clip->x), top = std::max(own.y, clip->y);
    const float right = std::min(own.x + own.w, clip->x + clip->w);
    const float bottom = std::min(own.y + own.h, clip->y + clip->h);
    // Rectangles that do not meet give an empty clip, not a negative size: 0..100 against 150..200
    // has left 150, right 100 and width 0.
    return rect{left, top, std::max(0.0f, right - left), std::max(0.0f, bottom - top)};
}

bool rect_mask::shows_pixel(vec2 pixel) const {
    const std::optional<rect> clip = pixel_clip();
    return !clip || clip->contains(pixel);
}

const rect_mask* mask_of(const object& o) {
    return o.get_component_in_parent<rect_mask>();
}

std::optional<rect> clip_of(const rect_mask* mask) {
    return mask != nullptr ? mask->pixel_clip() : std::nullopt;
}

void ui_graphic::awake() {
    _canvas = owner().get_component_in_parent<canvas>();
    _rect = owner().get_component<ui_rect>();
    _mask = mask_of(owner());
}

int ui_graphic::draw_layer() const {
    return 1000 + (_canvas != nullptr ? _canvas->sort_order : 0);
}

}  // namespace engine
