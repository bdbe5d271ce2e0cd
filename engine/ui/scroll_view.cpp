#include "engine/ui/scroll_view.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"

namespace engine {
namespace {

/// True when `o` lies below `ancestor` in the tree.
bool is_inside(const object* o, const object* ancestor) {
    for (const object* at = o; at != nullptr; at = at->parent()) {
        if (at == ancestor) {
            return true;
        }
    }
    return false;
}

const ui_rect* rect_on(const object* o) {
    return o != nullptr ? o->get_component<ui_rect>() : nullptr;
}

// Keyboard focus brought into view keeps this much room around it, in canvas units.
constexpr float focus_margin = 12.0f;

}  // namespace

void scroll_view::awake() {
    _rect = owner().get_component<ui_rect>();
}

void scroll_view::start() {
    if (content != nullptr && !_based) {
        _base_y = content->local_position().y;
        _based = true;
    }
    place();
}

float scroll_view::viewport_height() const {
    return _rect != nullptr ? _rect->size.y : 0.0f;
}

float scroll_view::content_height() const {
    const ui_rect* r = rect_on(content);
    return r != nullptr ? r->size.y : 0.0f;
}

float scroll_view::max_offset() const {
    return std::max(0.0f, content_height() - viewport_height());
}

void scroll_view::scroll_to(float offset) {
    if (!std::isfinite(offset)) {
        return;
    }
    _offset = std::clamp(offset, 0.0f, max_offset());
    place();
}

float scroll_view::pixels_per_unit() const {
    const float ppu = std::fabs(owner().to_pixels().d);
    return ppu > 0.0f ? ppu : 1.0f;
}

void scroll_view::place() {
    if (content != nullptr) {
        if (!_based) {
            _base_y = content->local_position().y;
            _based = true;
        }
        vec3 p = content->local_position();
        p.y = _base_y + _offset;
        content->set_local_position(p);
    }
    if (bar == nullptr) {
        return;
    }
    const float most = max_offset();
    bar->set_active(most > 0.0f);
    auto* track = bar->get_component<ui_rect>();
    auto* knob = handle != nullptr ? handle->get_component<ui_rect>() : nullptr;
    if (track == nullptr || knob == nullptr || most <= 0.0f) {
        return;
    }
    const float share = viewport_height() / std::max(content_height(), 1.0f);
    const float length = std::clamp(track->size.y * share, min_handle, track->size.y);
    knob->size.y = length;
    const float travel = track->size.y - length;
    const float top = (1.0f - track->pivot.y) * track->size.y;
    vec3 p = handle->local_position();
    p.y = top - travel * (_offset / most) - (1.0f - knob->pivot.y) * length;
    handle->set_local_position(p);
}

void scroll_view::update() {
    if (_rect == nullptr) {
        return;
    }
    handle_pointer();
    follow_focus();
    // The content may have grown or shrunk (a form generated into it): stay in range.
    scroll_to(_offset);
}

void scroll_view::handle_pointer() {
    world& w = get_world();
    const input_state& in = w.input();
    if (in.wheel() == 0.0f && in.presses().empty() && _drag == drag::none) {
        return;
    }
    // Pixel bounds are those of the last transform pass, which a frame without presses or
    // drawing (headless) has not made.
    w.update_transforms();
    const rect_mask* mask = owner().get_component<rect_mask>();
    const auto over_view = [&](vec2 pixel) {
        return _rect->contains_pixel(pixel) && (mask == nullptr || mask->shows_pixel(pixel));
    };
    if (in.wheel() != 0.0f && over_view(in.pointer_position())) {
        scroll_by(-in.wheel() * wheel_step);
    }
    const ui_rect* track = rect_on(bar);
    const ui_rect* knob = rect_on(handle);
    const bool bar_shown = bar != nullptr && bar->active_in_hierarchy();
    for (const vec2& p : in.presses()) {
        if (!over_view(p)) {
            continue;
        }
        _drag_from = p;
        if (bar_shown && knob != nullptr && knob->contains_pixel(p)) {
            _drag = drag::handle;
        } else if (bar_shown && track != nullptr && track->contains_pixel(p)) {
            // A press on the track jumps there, and the handle follows the pointer from then on.
            const rect t = track->pixel_bounds();
            const float share = std::clamp((p.y - t.y) / std::max(t.h, 1.0f), 0.0f, 1.0f);
            scroll_to(share * max_offset());
            _drag = drag::handle;
        } else {
            // Presses on buttons and fields are theirs; only the rest of the content drags.
            _drag = w.press_target_at(p) == nullptr ? drag::pending : drag::none;
        }
        _drag_offset = _offset;
    }
    if (_drag == drag::none) {
        return;
    }
    if (!in.pointer_held()) {
        _drag = drag::none;
        return;
    }
    const vec2 at = in.pointer_position();
    const float ppu = pixels_per_unit();
    if (_drag == drag::pending && std::fabs(at.y - _drag_from.y) > drag_threshold) {
        _drag = drag::content;
    }
    if (_drag == drag::content) {
        scroll_to(_drag_offset + (_drag_from.y - at.y) / ppu);
    } else if (_drag == drag::handle && track != nullptr && knob != nullptr) {
        const float travel = track->size.y - knob->size.y;
        if (travel > 0.0f) {
            scroll_to(_drag_offset + (at.y - _drag_from.y) / ppu * (max_offset() / travel));
        }
    }
}

void scroll_view::follow_focus() {
    const object* focused = get_world().focus().focused();
    if (focused == _followed) {
        return;
    }
    _followed = focused;
    // Only keyboard focus (its ring shown) moves the view: a click lands on what is in view
    // already, and a field focused by a script stays where the script scrolled.
    if (focused == nullptr || content == nullptr || !is_inside(focused, content) ||
        !get_world().focus().ring_bounds()) {
        return;
    }
    const ui_rect* r = rect_on(focused);
    if (r == nullptr) {
        return;
    }
    get_world().update_transforms();
    const rect shown = _rect->pixel_bounds();
    const rect target = r->pixel_bounds();
    const float ppu = pixels_per_unit();
    if (target.y < shown.y) {
        scroll_by(-((shown.y - target.y) / ppu + focus_margin));
    } else if (target.y + target.h > shown.y + shown.h) {
        scroll_by((target.y + target.h - shown.y - shown.h) / ppu + focus_margin);
    }
}

}  // namespace engine
