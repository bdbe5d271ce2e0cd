#pragma once

#include <optional>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"

namespace engine {

/// A box that receives presses in the world: the object's components get on_click.
class box_collider : public component {
  public:
    /// Size and centre offset in the object's local units.
    vec2 size{1.0f, 1.0f};
    vec2 offset{0.0f, 0.0f};
    bool enabled = true;
    /// False keeps keyboard and gamepad focus off the box (it still takes presses).
    bool focusable = true;

    box_collider() = default;
    explicit box_collider(vec2 box_size, vec2 box_offset = {})
        : size(box_size), offset(box_offset) {}

    /// True when the window pixel lies in the box as last placed on screen.
    bool contains_pixel(vec2 pixel) const;
    /// The box's bounds in window pixels.
    rect pixel_bounds() const;
};

/// A UI element that takes presses (a button, a backdrop).
class press_target : public component {
  public:
    /// True when the element is enabled, shown and the window pixel lies in it.
    virtual bool accepts_press(vec2 pixel) const = 0;
    /// Carries out the press.
    virtual void press() = 0;
    /// True when the press is carried out as the pointer comes up inside the element after
    /// going down in it (a button), false when it is carried out as it goes down (a field).
    virtual bool fires_on_release() const { return false; }
    /// Later (higher) orders are on top.
    virtual int press_order() const { return 0; }
    /// Where keyboard focus may rest on it, in window pixels; nothing when it takes no focus.
    virtual std::optional<rect> focus_bounds() const { return std::nullopt; }
};

}  // namespace engine
