#pragma once

#include "engine/core/collider.hpp"
#include "engine/core/event.hpp"
#include "engine/ui/ui_element.hpp"

namespace engine {

/// A UI element that takes presses inside its rectangle and raises `clicked`.
class button : public press_target {
  public:
    bool interactable = true;
    /// False for presses that only catch taps (a backdrop, a hidden corner): no keyboard focus.
    bool focusable = true;
    event<> clicked;

    void awake() override;
    bool accepts_press(vec2 pixel) const override;
    void press() override;
    int press_order() const override;
    std::optional<rect> focus_bounds() const override;

    /// Subscribes a handler to `clicked` (the scene wires its buttons this way).
    subscription on_press(std::function<void()> handler) {
        return clicked.subscribe(std::move(handler));
    }

  private:
    const canvas* _canvas = nullptr;
    const ui_rect* _rect = nullptr;
    const rect_mask* _mask = nullptr;
};

}  // namespace engine
