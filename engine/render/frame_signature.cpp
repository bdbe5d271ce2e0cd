/*
 * Turns a frame's draw calls into one 64-bit hash and, when asked, a list that can be played back.
 * The reset call clears both and mixes in the frame size, so the same calls at another size give
 * other input to the hash. Each draw then adds its words in turn, which makes the order of calls
 * count too.
 */
#include "engine/render/frame_signature.hpp"

#include <cstring>

#include "engine/render/texture.hpp"

namespace engine {

void frame_signature::reset(int width, int height, bool keep_calls) {
    _width = width;
    _height = height;
    _hash = 1469598103934665603ull;  // FNV offset basis
    _keep_calls = keep_calls;
    _calls.clear();
    mix(static_cast<std::uint32_t>(width));
    mix(static_cast<std::uint32_t>(height));
}

void frame_signature::mix_floats(std::initializer_list<float> values) {
    for (float f : values) {
        std::uint32_t bits = 0;
        // The exact bits are hashed, so 0.0f and -0.0f count as different although they compare
        // equal.
        std::memcpy(&bits, &f, sizeof bits);
        mix(bits);
    }
}

void frame_signature::mix_common(vec2 size, vec2 pivot, const affine2d& m, color tint) {
    mix_floats({size.x, size.y, pivot.x, pivot.y, m.a, m.b, m.c, m.d, m.tx, m.ty, tint.r, tint.g,
                tint.b, tint.a});
}

void frame_signature::draw_texture(const texture& tex, rect source, vec2 size, vec2 pivot,
                                   const affine2d& to_pixels, color tint) {
    // Recording comes before the clear-tint test, so replay still makes a call that the hash
    // leaves out.
    if (_keep_calls) {
        _calls.push_back({&tex, source, size, pivot, to_pixels, tint});
    }
    if (tint.a <= 0.0f) {
        return;  // a clear draw (a picture sent ahead) leaves the frame as it is
    }
    // A texture is told by its address and its revision, which grows with every pixel change.
    mix64(reinterpret_cast<std::uintptr_t>(&tex));
    mix64(tex.revision());
    mix(static_cast<std::uint32_t>(tex.width()));
    mix(static_cast<std::uint32_t>(tex.height()));
    mix_floats({source.x, source.y, source.w, source.h});
    mix_common(size, pivot, to_pixels, tint);
}

void frame_signature::fill_rect(vec2 size, vec2 pivot, const affine2d& to_pixels, color tint) {
    if (_keep_calls) {
        _calls.push_back({nullptr, {}, size, pivot, to_pixels, tint});
    }
    // A fixed word opens a fill's data; unlike a texture draw, a fill is hashed even when clear.
    mix(0xF111);
    mix_common(size, pivot, to_pixels, tint);
}

void frame_signature::replay(painter& p) const {
    for (const call& c : _calls) {
        if (c.tex != nullptr) {
            p.draw_texture(*c.tex, c.source, c.size, c.pivot, c.to_pixels, c.tint);
        } else {
            p.fill_rect(c.size, c.pivot, c.to_pixels, c.tint);
        }
    }
}

}  // namespace engine
