/*
 * Draws a string by one of two paths. Unwrapped text that the font can lay out as digits is drawn
 * glyph by glyph from shared pictures, so a changing number needs no new texture; anything else is
 * rendered whole into a texture kept until its content, font, pixel size or layout changes. Both
 * paths place the result through the same alignment code and multiply the tint's alpha by a
 * display alpha, which update moves towards its target.
 */
#include "engine/ui/text.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/render/resources.hpp"
#include "engine/ui/clipped_paint.hpp"
#include "engine/ui/text_measure.hpp"

namespace engine {

text::text(std::string content, std::string font_path, float size, color c)
    : _content(std::move(content)), _font_path(std::move(font_path)), _font_size(size) {
    tint = c;
}

void text::cross_fade_alpha(float alpha, float duration, bool ignore_time_scale) {
    _alpha_target = std::clamp(alpha, 0.0f, 1.0f);
    _alpha_unscaled = ignore_time_scale;
    if (duration <= 0.0f) {
        _alpha = _alpha_target;
        _alpha_speed = 0.0f;
        return;
    }
    _alpha_speed = std::fabs(_alpha_target - _alpha) / duration;
}

void text::update() {
    if (_alpha == _alpha_target) {
        return;
    }
    const world& w = get_world();
    // Dividing by the time scale undoes it: a scaled step of 0.008 at scale 0.5 becomes 0.016. The
    // scale is tested first to avoid dividing by zero.
    const float step =
        _alpha_unscaled && w.time_scale() > 0.0f ? w.delta_time() / w.time_scale() : w.delta_time();
    const float delta = _alpha_speed * step;
    // Stopping exactly on the target is what lets the equality test above end the fade.
    _alpha = _alpha < _alpha_target ? std::min(_alpha + delta, _alpha_target)
                                    : std::max(_alpha - delta, _alpha_target);
}

namespace {

// Packs the colour as 0xRRGGBB, so (1, 0.5, 0) gives 0xFF8000. Alpha is left out and applied when
// drawing, so a fade keeps the same glyph pictures.
std::uint32_t rgb_bytes(const color& c) {
    const auto byte = [](float v) {
        return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    };
    return (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b);
}

}  // namespace

// The local origin is the pivot and y points up. With a box 200 wide, a centred pivot and a text
// 80 wide, left alignment gives x = -100 + 40 = -60, and right gives 60.
vec2 text::centre_of(vec2 size) const {
    const vec2 box = _rect->size;
    const vec2 pivot = _rect->pivot;
    float x = (0.5f - pivot.x) * box.x;
    if (alignment == font::align::left) {
        x = -pivot.x * box.x + size.x * 0.5f;
    } else if (alignment == font::align::right) {
        x = (1.0f - pivot.x) * box.x - size.x * 0.5f;
    }
    const float y = vertical_alignment == vertical::top ? (1.0f - pivot.y) * box.y - size.y * 0.5f
                                                        : (0.5f - pivot.y) * box.y;
    return {x, y};
}

bool text::draw_as_glyphs(painter& p, const affine2d& m, float ppu, int px) const {
    // The tried flag keeps a font that failed to load from being requested again until its path or
    // pixel size changes.
    if (!_face_tried || _face_path != _font_path || _face_px != px) {
        _face_tried = true;
        _face = resources::load_font(_font_path, px);
        _face_path = _font_path;
        _face_px = px;
    }
    const std::uint32_t rgb = rgb_bytes(tint);
    font::glyph_run run;
    if (!_face || ppu <= 0.0f || !_face->layout_digits(_content, rgb, run)) {
        return false;
    }
    // The glyphs are the text's colour already, so they are drawn one to one and never scaled:
    // a number wider than its rectangle is drawn whole and shrunk.
    vec2 size{run.width / ppu, run.height / ppu};
    const vec2 box = _rect->size;
    if (shrink_to_fit && size.x > box.x && box.x > 0.0f) {
        return false;
    }
    const color c{1.0f, 1.0f, 1.0f, tint.a * _alpha};
    const auto clip = clip_of(_mask);
    if (_uploaded_face != _face.get() || _uploaded_rgb != rgb) {
        // Every glyph of the script goes to the back-end now (unseen), not when a count shows it.
        _uploaded_face = _face.get();
        _uploaded_rgb = rgb;
        for (const texture* g : run.family) {
            p.draw_texture(*g,
                           {0, 0, static_cast<float>(g->width()), static_cast<float>(g->height())},
                           {1.0f, 1.0f}, {0.5f, 0.5f}, m, {1.0f, 1.0f, 1.0f, 0.0f});
        }
    }
    const auto [x, y] = centre_of(size);
    // Glyphs are placed by their left edge, matching the pivot of 0 below; run.x is in pixels and
    // is divided down to units.
    const float left = x - size.x * 0.5f;
    for (std::size_t i = 0; i < run.count; ++i) {
        const texture& g = *run.glyphs[i];
        draw_texture_clipped(p, g,
                             {0, 0, static_cast<float>(g.width()), static_cast<float>(g.height())},
                             {g.width() / ppu, g.height() / ppu}, {0.0f, 0.5f},
                             m * affine2d::translation(left + run.x[i] / ppu, y), c, clip);
    }
    return true;
}

void text::draw(painter& p) const {
    if (_rect == nullptr || !canvas_enabled() || _content.empty() || tint.a * _alpha <= 0.0f) {
        return;
    }
    const affine2d& m = owner().to_pixels();
    // The square root of the determinant is the mean scale, and rotation does not affect it: a
    // uniform scale of 2 gives 2 at any angle.
    const float ppu = std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
    // Rendering at the final pixel size keeps letters sharp: 40 units at 1.5 pixels per unit asks
    // for a 60 pixel font.
    const int px = std::max(1, static_cast<int>(std::lround(_font_size * ppu)));
    // Stays 0 without wrapping, so resizing the rectangle then does not force a new render.
    const int wrap_px = wrap ? std::max(1, static_cast<int>(_rect->size.x * ppu)) : 0;
    if (!wrap && draw_as_glyphs(p, m, ppu, px)) {
        return;
    }
    // A text whose font does not load is tried once per change, not once a frame.
    if (!_drawn_once || _drawn_content != _content || _drawn_font != _font_path ||
        _drawn_px != px || _drawn_align != alignment || _drawn_spacing != line_spacing ||
        _drawn_wrap != wrap || _drawn_wrap_px != wrap_px) {
        _drawn_once = true;
        auto f = resources::load_font(_font_path, px);
        if (f && wrap) {
            _drawn =
                f->render(wrap_lines(_font_path, px, _content, wrap_px), alignment, line_spacing);
        } else {
            _drawn = f ? f->render(_content, alignment, line_spacing) : nullptr;
        }
        _drawn_content = _content;
        _drawn_font = _font_path;
        _drawn_px = px;
        _drawn_align = alignment;
        _drawn_spacing = line_spacing;
        _drawn_wrap = wrap;
        _drawn_wrap_px = wrap_px;
    }
    // The texture is null after a failed load, and a zero scale would divide by zero below.
    if (!_drawn || ppu <= 0.0f) {
        return;
    }
    // The texture holds pixels; the rectangle is in units.
    vec2 size{_drawn->width() / ppu, _drawn->height() / ppu};
    const vec2 box = _rect->size;
    if (shrink_to_fit && size.x > box.x && box.x > 0.0f) {
        // One factor for both axes keeps the proportions: 300 by 60 in a box 200 wide becomes 200
        // by 40.
        const float s = box.x / size.x;
        size = {size.x * s, size.y * s};
    }
    const auto [x, y] = centre_of(size);
    // The texture was rendered without the tint, so changing colour or fading reuses it.
    const color c{tint.r, tint.g, tint.b, tint.a * _alpha};
    draw_texture_clipped(
        p, *_drawn,
        {0, 0, static_cast<float>(_drawn->width()), static_cast<float>(_drawn->height())}, size,
        {0.5f, 0.5f}, m * affine2d::translation(x, y), c, clip_of(_mask));
}

}  // namespace engine
