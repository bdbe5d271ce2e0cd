#include "engine/core/focus_navigator.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/collider.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"

namespace engine {
namespace {

/// Anything narrower is a card seen edge-on, or a box that is not on screen.
constexpr float min_focus_extent = 2.0f;  // pixels

struct focus_place {
    rect bounds;
    int layer = 0;  // press order of a UI target; world colliders sit below every UI layer
    bool ui = false;
};

// A focusable collider wins over a press target on the same object; failing that, the first woken
// target that reports bounds counts.
std::optional<focus_place> focus_place_of(const object& o) {
    if (!o.active_in_hierarchy()) {
        return std::nullopt;
    }
    if (auto* col = o.get_component<box_collider>();
        col != nullptr && col->enabled && col->focusable && col->has_woken()) {
        return focus_place{col->pixel_bounds(), 0, false};
    }
    for (const auto& c : o.components()) {
        auto* target = dynamic_cast<const press_target*>(c.get());
        if (target == nullptr || !c->has_woken()) {
            continue;
        }
        if (auto bounds = target->focus_bounds()) {
            return focus_place{*bounds, target->press_order(), true};
        }
    }
    return std::nullopt;
}

bool on_screen(const rect& r) {
    return r.w >= min_focus_extent && r.h >= min_focus_extent;
}

vec2 direction_of(input_action a) {
    switch (a) {
        case input_action::move_left:
            return {-1.0f, 0.0f};
        case input_action::move_right:
            return {1.0f, 0.0f};
        case input_action::move_up:
            return {0.0f, -1.0f};  // window pixels grow downwards
        case input_action::move_down:
            return {0.0f, 1.0f};
        // Other actions get a zero direction, so nothing counts as ahead and handle leaves focus
        // where it is.
        default:
            return {0.0f, 0.0f};
    }
}

}  // namespace

void focus_navigator::set_enabled(bool enabled) {
    _enabled = enabled;
    if (!enabled) {
        _ring_shown = false;
        _focused = nullptr;
    }
}

void focus_navigator::forget(const object* o) {
    if (_focused == o) {
        _focused = nullptr;
    }
}

std::optional<rect> focus_navigator::ring_bounds() const {
    if (!_enabled || !_ring_shown || _focused == nullptr) {
        return std::nullopt;
    }
    // Measured again on each call, so the ring follows an object that moves and vanishes while it
    // is inactive or edge-on.
    auto place = focus_place_of(*_focused);
    if (!place || !on_screen(place->bounds)) {
        return std::nullopt;
    }
    return place->bounds;
}

void focus_navigator::gather_sources(world& w) {
    ++_collections;
    _sources.clear();
    w.for_each_object(
        [this](object& o) {
            // Only the first collider counts, as for presses; a press target is a component of
            // its own kind, so the types are told apart here, once per change of the tree.
            if (auto* col = o.get_component<box_collider>(); col != nullptr && col->has_woken()) {
                _sources.push_back({&o, col, nullptr});
            }
            for (const auto& c : o.components()) {
                if (const auto* target = dynamic_cast<const press_target*>(c.get());
                    target != nullptr && c->has_woken()) {
                    _sources.push_back({&o, nullptr, target});
                }
            }
        },
        false);
    _sources_generation = w.tree_generation();
}

std::vector<focus_navigator::candidate>& focus_navigator::collect(world& w) {
    if (_sources_generation != w.tree_generation()) {
        gather_sources(w);
    }
    // Which sources take focus now, and where, is read afresh: a collider switched off, a
    // button made inactive, a card turning all change without a change of the tree.
    _candidates.clear();
    int top_ui_layer = std::numeric_limits<int>::min();
    bool any_ui = false;
    const object* placed = nullptr;  // the object whose first taking source was found
    for (const source& s : _sources) {
        if (s.owner == placed) {
            continue;
        }
        candidate c{s.owner, {}, 0, false};
        if (s.collider != nullptr) {
            if (!s.collider->enabled || !s.collider->focusable) {
                continue;
            }
            c.bounds = s.collider->pixel_bounds();
        } else {
            auto bounds = s.target->focus_bounds();
            if (!bounds) {
                continue;
            }
            c = {s.owner, *bounds, s.target->press_order(), true};
        }
        placed = s.owner;
        if (!on_screen(c.bounds)) {
            continue;
        }
        _candidates.push_back(c);
        if (c.ui) {
            any_ui = true;
            top_ui_layer = std::max(top_ui_layer, c.layer);
        }
    }
    // A layer raised above the scene's own (a prompt) keeps focus inside it, as it is modal.
    if (any_ui && top_ui_layer > 0) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < _candidates.size(); ++i) {
            if (_candidates[i].ui && _candidates[i].layer == top_ui_layer) {
                _candidates[kept++] = _candidates[i];
            }
        }
        _candidates.resize(kept);
    }
    // Reading order: rows from the top, left to right inside a row.
    std::sort(_candidates.begin(), _candidates.end(), [](const candidate& l, const candidate& r) {
        const float band = 0.5f * std::min(l.bounds.h, r.bounds.h);
        const float dy = l.bounds.center().y - r.bounds.center().y;
        if (std::fabs(dy) > band) {
            return dy < 0.0f;
        }
        return l.bounds.center().x < r.bounds.center().x;
    });
    return _candidates;
}

std::optional<vec2> focus_navigator::handle(world& w, input_action action) {
    if (!_enabled) {
        return std::nullopt;
    }
    auto& all = collect(w);
    const bool was_shown = _ring_shown;
    _ring_shown = true;
    auto current = std::find_if(all.begin(), all.end(),
                                [this](const candidate& c) { return c.owner == _focused; });
    if (current == all.end()) {
        // The first key only shows where focus is: it neither moves on nor presses.
        _focused = all.empty() ? nullptr : all.front().owner;
        return std::nullopt;
    }
    // A mouse or touch press may have hidden the ring while focus stayed, so this key brings it
    // back without acting.
    if (!was_shown) {
        return std::nullopt;
    }
    switch (action) {
        case input_action::press_focused:
            return current->bounds.center();
        case input_action::focus_next:
            _focused = (std::next(current) == all.end() ? all.begin() : std::next(current))->owner;
            return std::nullopt;
        case input_action::focus_previous:
            _focused = (current == all.begin() ? std::prev(all.end()) : std::prev(current))->owner;
            return std::nullopt;
        default:
            break;
    }
    const vec2 dir = direction_of(action);
    const vec2 from = current->bounds.center();
    const candidate* best = nullptr;
    float best_score = std::numeric_limits<float>::max();
    for (const candidate& c : all) {
        const vec2 to = c.bounds.center();
        const float dx = to.x - from.x, dy = to.y - from.y;
        const float along = dx * dir.x + dy * dir.y;
        // Less than one pixel ahead does not count, which also drops everything behind.
        if (c.owner == _focused || along < 1.0f) {
            continue;
        }
        // Straight ahead wins over a nearer object off to the side.
        const float across = std::fabs(dx * dir.y - dy * dir.x);
        // Moving right from (0, 0), an object at (100, 0) scores 100 and one at (60, 30) scores 60
        // + 2 * 30 = 120, so the farther one wins. Equal scores keep the earlier in reading order.
        const float score = along + 2.0f * across;
        if (score < best_score) {
            best_score = score;
            best = &c;
        }
    }
    // With nothing ahead focus stays put: arrows do not wrap round as focus_next and
    // focus_previous do.
    if (best != nullptr) {
        _focused = best->owner;
    }
    return std::nullopt;
}

}  // namespace engine
