#pragma once

#include "engine/core/collider.hpp"
#include "engine/core/event.hpp"
#include "engine/ui/ui_element.hpp"

namespace engine {

/// A UI element that raises `clicked` when a press that went down inside its rectangle comes up
/// inside it too: a finger held on it does nothing yet, and one that slides off before it
/// lifts does nothing at all, as players know buttons to behave.
class button : public press_target {
  public:
    bool interactable = true;
    /// False for presses that only catch taps (a backdrop, a hidden corner): no keyboard focus.
    bool focusable = true;
    event<> clicked;

    void awake() override;
    bool accepts_press(vec2 pixel) const override;
    void press() override;
    bool fires_on_release() const override { return true; }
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
