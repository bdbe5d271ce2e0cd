#pragma once

#include <cstdint>

#include "engine/core/color.hpp"
#include "engine/core/component.hpp"
#include "engine/core/math.hpp"

namespace engine {

class texture;

/// What a drawable asks of the back-end: textured quads and filled rectangles in pixels.
class painter {
  public:
    virtual ~painter() = default;
    /// Draws the `source` part (texels) of `tex` mapped by `to_pixels` from a quad of `size`
    /// centred on `pivot` (0..1) in local units, tinted by `tint`.
    virtual void draw_texture(const texture& tex, rect source, vec2 size, vec2 pivot,
                              const affine2d& to_pixels, color tint) = 0;
    /// Fills a quad like draw_texture, without a texture.
    virtual void fill_rect(vec2 size, vec2 pivot, const affine2d& to_pixels, color tint) = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
};

/// How many times a number that decides the drawing order has changed, in any world: a world
/// sorts its drawables again when this moved since it last sorted.
std::uint64_t draw_order_generation();
void note_draw_order_changed();

/// A number that decides the drawing order (a renderer's order, a canvas's sort order). It
/// reads as an int; assigning a new value to it makes the worlds sort again before they draw.
class draw_order_value {
  public:
    constexpr explicit draw_order_value(int value = 0) : _value(value) {}
    draw_order_value(const draw_order_value& other) = default;
    draw_order_value& operator=(const draw_order_value& other) {
        return *this = static_cast<int>(other);
    }
    draw_order_value& operator=(int value) {
        if (value != _value) {
            _value = value;
            note_draw_order_changed();
        }
        return *this;
    }
    constexpr operator int() const { return _value; }  // NOLINT(google-explicit-constructor)

  private:
    int _value;
};

/// A component that draws something each frame.
class drawable : public component {
  public:
    /// Draws the component; called only while its object is active in the hierarchy.
    virtual void draw(painter& p) const = 0;
    /// World sprites use layer 0; UI canvases draw on top, by their sort order.
    virtual int draw_layer() const { return 0; }
    /// Order inside a layer; ties are drawn in scene-tree order.
    virtual int sorting_order() const { return 0; }
};

}  // namespace engine
