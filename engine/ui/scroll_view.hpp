#pragma once

#include <optional>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/ui/ui_element.hpp"

namespace engine {

class object;

/// A vertical scroll view. Its object's rectangle is the viewport, cut by a rect_mask on the
/// same object so that the content draws and takes presses only inside it; `content` slides up
/// and down under it. The wheel scrolls while the pointer is over the viewport; dragging the
/// content where it takes no press, or the bar's handle, moves it; keyboard focus landing on an
/// object inside brings that object into view. The offset stays between 0 (the top of the
/// content at the top of the viewport) and the content's height less the viewport's.
class scroll_view : public component {
  public:
    /// Slides under the viewport; its rectangle's height is the height that scrolls, and its
    /// local y at start is where offset 0 puts it.
    object* content = nullptr;
    /// The bar's track (a rectangle at the viewport's side) and its handle inside; both may be
    /// null. The bar hides when there is nothing to scroll.
    object* bar = nullptr;
    object* handle = nullptr;
    /// Canvas units one wheel notch scrolls.
    float wheel_step = 80.0f;
    /// Window pixels a held pointer moves before a press becomes a drag.
    float drag_threshold = 6.0f;
    /// The handle is never shorter than this, in canvas units.
    float min_handle = 40.0f;

    /// How far the content is scrolled, in canvas units.
    float offset() const { return _offset; }
    float max_offset() const;
    float viewport_height() const;
    float content_height() const;
    /// Moves to an offset (clamped to the range) or by a distance (positive scrolls down).
    void scroll_to(float offset);
    void scroll_by(float distance) { scroll_to(_offset + distance); }

    void awake() override;
    void start() override;
    void update() override;

  private:
    enum class drag { none, pending, content, handle };

    void place();
    float pixels_per_unit() const;
    void follow_focus();
    void handle_pointer();

    const ui_rect* _rect = nullptr;
    float _offset = 0.0f;
    float _base_y = 0.0f;  // the content's local y at offset 0
    bool _based = false;
    drag _drag = drag::none;
    vec2 _drag_from;            // window pixels
    float _drag_offset = 0.0f;  // the offset when the drag began
    const object* _followed = nullptr;
};

}  // namespace engine
