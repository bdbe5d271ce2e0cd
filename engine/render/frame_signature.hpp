#pragma once

#include <cstdint>

#include "engine/core/drawable.hpp"

namespace engine {

/// A painter that draws nothing and hashes every call instead: two frames whose calls hash
/// alike look alike, so a window need not draw the second one.
class frame_signature final : public painter {
  public:
    frame_signature(int width, int height) : _width(width), _height(height) { mix(width, height); }

    void draw_texture(const texture& tex, rect source, vec2 size, vec2 pivot,
                      const affine2d& to_pixels, color tint) override;
    void fill_rect(vec2 size, vec2 pivot, const affine2d& to_pixels, color tint) override;
    int width() const override { return _width; }
    int height() const override { return _height; }

    /// Adds a rectangle the back-end draws itself (the focus ring).
    void add(const rect& r) { mix_floats({r.x, r.y, r.w, r.h}); }
    std::uint64_t value() const { return _hash; }

  private:
    void mix(std::uint64_t a, std::uint64_t b = 0);
    void mix_floats(std::initializer_list<float> values);
    void mix_common(vec2 size, vec2 pivot, const affine2d& m, color tint);

    int _width;
    int _height;
    std::uint64_t _hash = 1469598103934665603ull;  // FNV-1a offset basis
};

}  // namespace engine
