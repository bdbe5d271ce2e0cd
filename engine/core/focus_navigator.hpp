#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "engine/core/input.hpp"
#include "engine/core/math.hpp"

namespace engine {

class box_collider;
class object;
class press_target;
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

    /// How many times the objects that may take focus were gathered from the scene tree (for
    /// tests): once after each change of the tree, never for a key while it stays the same.
    std::uint64_t collections() const { return _collections; }

  private:
    /// A component that may hold the focus for its object: its box collider, or one of its
    /// press targets (a collider is asked first, then the targets in component order).
    struct source {
        object* owner;
        const box_collider* collider;  // null for a press target
        const press_target* target;    // null for a collider
    };
    struct candidate {
        object* owner;
        rect bounds;
        int layer;  // press order of a UI target; world colliders sit below every UI layer
        bool ui;
    };
    /// The sources of the active objects, gathered anew only when the world's tree changed.
    void gather_sources(world& w);
    std::vector<candidate>& collect(world& w);

    bool _enabled = true;
    bool _ring_shown = false;
    object* _focused = nullptr;
    std::vector<source> _sources;  // kept while the tree stays the same
    // The world's tree generation that _sources was gathered at; none at first.
    std::uint64_t _sources_generation = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t _collections = 0;
    std::vector<candidate> _candidates;  // reused by each action
};

}  // namespace engine
