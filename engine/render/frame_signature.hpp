#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/core/drawable.hpp"

namespace engine {

/// A painter that draws nothing and hashes every call instead: two frames whose calls hash
/// alike look alike, so a window need not draw the second one. It can also keep the calls, so
/// that a frame signed and then drawn at once is drawn from them, without the drawables asked
/// twice.
class frame_signature final : public painter {
  public:
    frame_signature(int width, int height) { reset(width, height, false); }

    /// Starts a new frame of this size; the calls kept for the last one go (their room stays, so
    /// a frame like the last takes nothing from the heap).
    void reset(int width, int height, bool keep_calls);

    void draw_texture(const texture& tex, rect source, vec2 size, vec2 pivot,
                      const affine2d& to_pixels, color tint) override;
    void fill_rect(vec2 size, vec2 pivot, const affine2d& to_pixels, color tint) override;
    int width() const override { return _width; }
    int height() const override { return _height; }

    /// Adds a rectangle the back-end draws itself (the focus ring).
    void add(const rect& r) { mix_floats({r.x, r.y, r.w, r.h}); }
    std::uint64_t value() const { return _hash; }

    /// Makes the kept calls again on `p`, in order, the clear ones too (they upload pictures
    /// sent ahead). The textures must be those of the frame signed: nothing may run between.
    void replay(painter& p) const;

  private:
    /// One call, as made: a null texture is a fill.
    struct call {
        const texture* tex;
        rect source;
        vec2 size;
        vec2 pivot;
        affine2d to_pixels;
        color tint;
    };

    void mix(std::uint32_t word) {
        _hash ^= word;
        _hash *= 1099511628211ull;  // FNV prime, a word at a time
    }
    void mix64(std::uint64_t v) {
        mix(static_cast<std::uint32_t>(v));
        mix(static_cast<std::uint32_t>(v >> 32));
    }
    void mix_floats(std::initializer_list<float> values);
    void mix_common(vec2 size, vec2 pivot, const affine2d& m, color tint);

    int _width = 0;
    int _height = 0;
    std::uint64_t _hash = 0;
    bool _keep_calls = false;
    std::vector<call> _calls;
};

}  // namespace engine
