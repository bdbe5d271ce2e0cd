#pragma once

#include "engine/core/color.hpp"
#include "engine/core/drawable.hpp"
#include "engine/ui/canvas.hpp"

namespace engine {

/// The size and pivot of a UI object, in canvas units; position and scale are the object's.
class ui_rect : public component {
  public:
    vec2 size{100.0f, 100.0f};
    /// 0..1 on each axis: the point of the rectangle that sits at the object's position.
    vec2 pivot{0.5f, 0.5f};

    ui_rect() = default;
    explicit ui_rect(vec2 s, vec2 p = {0.5f, 0.5f}) : size(s), pivot(p) {}

    /// The rectangle's bounds in window pixels (top-left origin).
    rect pixel_bounds() const;
    bool contains_pixel(vec2 pixel) const;
};

/// The common part of drawn UI elements: the colour and the canvas they belong to.
class ui_graphic : public drawable {
  public:
    color tint = white;

    void awake() override;
    int draw_layer() const override;
    /// True when the element's canvas is enabled (or it has none).
    bool canvas_enabled() const { return _canvas == nullptr || _canvas->enabled; }
    const ui_rect* rect_of() const { return _rect; }
    const canvas* canvas_of() const { return _canvas; }

    void set_color(color c) { tint = c; }
    color get_color() const { return tint; }

  protected:
    const canvas* _canvas = nullptr;
    const ui_rect* _rect = nullptr;
};

}  // namespace engine
