#pragma once

#include <optional>
#include <vector>

#include "engine/core/input.hpp"
#include "engine/core/math.hpp"

namespace engine {

class object;
class world;

/// Keyboard and gamepad focus: which object the arrow keys, Tab and Enter act on, and whether
/// its ring is shown. Focus rests on enabled world colliders and on UI buttons; while a UI
/// layer above the others takes presses (a prompt), only its buttons take focus.
class focus_navigator {
  public:
    /// Off on phones: touch is the only input there and the ring is never drawn.
    void set_enabled(bool enabled);
    bool enabled() const { return _enabled; }

    /// Carries out a move, Tab or press action; returns the window pixel to press, if any.
    /// The world's transforms must be current.
    std::optional<vec2> handle(world& w, input_action action);
    /// A press by mouse or touch hides the ring until the next key.
    void hide_ring() { _ring_shown = false; }

    /// The focused object, or null.
    object* focused() const { return _focused; }
    /// Where the ring is drawn this frame, in window pixels; nothing when it is hidden.
    std::optional<rect> ring_bounds() const;
    /// Moves focus to `o` (tests, and a scene that wants a default).
    void focus(object* o) { _focused = o; }
    /// Called for every object that is freed, so the focus never points at a dead one.
    void forget(const object* o);

  private:
    struct candidate {
        object* owner;
        rect bounds;
    };
    std::vector<candidate>& collect(world& w);

    bool _enabled = true;
    bool _ring_shown = false;
    object* _focused = nullptr;
    std::vector<candidate> _candidates;  // reused by each action
};

}  // namespace engine
