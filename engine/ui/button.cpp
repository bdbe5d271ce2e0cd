#include "engine/ui/button.hpp"

#include "engine/core/object.hpp"

namespace engine {

void button::awake() {
    _canvas = owner().get_component_in_parent<canvas>();
    _rect = owner().get_component<ui_rect>();
    _mask = mask_of(owner());
}

bool button::accepts_press(vec2 pixel) const {
    if (!interactable || _rect == nullptr || (_canvas != nullptr && !_canvas->enabled)) {
        return false;
    }
    // A button scrolled out of its view takes no press, even where the view's neighbours are.
    return _rect->contains_pixel(pixel) && (_mask == nullptr || _mask->shows_pixel(pixel));
}

void button::press() {
    clicked.raise();
}

std::optional<rect> button::focus_bounds() const {
    if (!focusable || !interactable || _rect == nullptr ||
        (_canvas != nullptr && !_canvas->enabled)) {
        return std::nullopt;
    }
    return _rect->pixel_bounds();
}

int button::press_order() const {
    return _canvas != nullptr ? _canvas->sort_order : 0;
}

}  // namespace engine
