#include "engine/render/frame_signature.hpp"

#include <cstring>

#include "engine/render/texture.hpp"

namespace engine {

void frame_signature::mix(std::uint64_t a, std::uint64_t b) {
    for (std::uint64_t v : {a, b}) {
        for (int i = 0; i < 8; ++i) {
            _hash ^= (v >> (8 * i)) & 0xFFu;
            _hash *= 1099511628211ull;  // FNV-1a prime
        }
    }
}

void frame_signature::mix_floats(std::initializer_list<float> values) {
    for (float f : values) {
        std::uint32_t bits = 0;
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
    if (tint.a <= 0.0f) {
        return;  // a clear draw (a picture sent ahead) leaves the frame as it is
    }
    // A texture is told by its address and its revision, which grows with every pixel change.
    mix(reinterpret_cast<std::uintptr_t>(&tex), tex.revision());
    mix(static_cast<std::uint64_t>(tex.width()), static_cast<std::uint64_t>(tex.height()));
    mix_floats({source.x, source.y, source.w, source.h});
    mix_common(size, pivot, to_pixels, tint);
}

void frame_signature::fill_rect(vec2 size, vec2 pivot, const affine2d& to_pixels, color tint) {
    mix(0xF111);
    mix_common(size, pivot, to_pixels, tint);
}

}  // namespace engine
