#pragma once

#include <optional>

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

/// Cuts the drawing and the presses of its object's subtree to the object's rectangle (a
/// scroll view's viewport): graphics below it draw only their part inside, buttons and input
/// fields take presses only inside. Masks inside masks cut to the overlap of all of them.
class rect_mask : public component {
  public:
    bool enabled = true;

    void awake() override;
    /// The part of the window that shows, in window pixels; nothing when no mask applies.
    std::optional<rect> pixel_clip() const;
    /// True when the window pixel lies inside the shown part (always, when no mask applies).
    bool shows_pixel(vec2 pixel) const;

  private:
    const ui_rect* _rect = nullptr;
    const rect_mask* _outer = nullptr;
};

/// The mask that cuts `o`'s subtree, from `o` itself up; null when none does.
const rect_mask* mask_of(const object& o);
/// The shown part of a mask, or nothing for no mask (a null pointer).
std::optional<rect> clip_of(const rect_mask* mask);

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
    /// The mask that cuts this element's drawing, or null.
    const rect_mask* mask() const { return _mask; }

    void set_color(color c) { tint = c; }
    color get_color() const { return tint; }

  protected:
    const canvas* _canvas = nullptr;
    const ui_rect* _rect = nullptr;
    const rect_mask* _mask = nullptr;
};

}  // namespace engine
