/*
 * Keeps a tree of scene objects in which a parent owns its children and components, while the
 * links up to the parent and the world are plain pointers. Changes to the tree or to a placement
 * are stored here and then reported to the world. Liveness passes from parent to child as children
 * are added, and a component wakes on attachment only if its object is live and nothing from it up
 * to the root is inactive.
 */
#include "engine/core/object.hpp"

#include <charconv>

#include "engine/core/world.hpp"

namespace engine {

object::object(world& w, std::string name) : _world(&w), _name(std::move(name)) {}

object::~object() = default;

bool object::active_in_hierarchy() const {
    for (const object* o = this; o != nullptr; o = o->_parent) {
        if (!o->_active) {
            return false;
        }
    }
    return true;
}

void object::set_active(bool active) {
    if (_active == active) {
        return;
    }
    _active = active;
    _world->note_tree_changed();  // the subtree's drawables and colliders join or leave
    // Under an inactive ancestor nothing wakes yet; activating that ancestor later covers this
    // subtree too. The test reads _active, so the flag has to be stored first.
    if (active && _live && active_in_hierarchy()) {
        _world->wake_subtree(*this);
        // Components that woke earlier but were hidden before they started start now.
        _world->note_woken();
    }
}

// Each setter of what places the object tells the world, whose next transform pass then walks.
void object::set_local_position(vec3 p) {
    _position = p;
    _world->note_moved();
}

void object::set_local_rotation(vec3 euler_degrees) {
    _rotation = euler_degrees;
    _world->note_moved();
}

// The sum is stored unwrapped: 300 turned by 90 becomes 390, which rotation_y() reports as 30.
void object::rotate(vec3 euler_degrees) {
    _rotation = _rotation + euler_degrees;
    _world->note_moved();
}

void object::set_local_scale(vec3 s) {
    _scale = s;
    _world->note_moved();
}

void object::set_view_provider(const view_provider* provider) {
    _view = provider;
    _world->note_moved();
}

object* object::child(std::size_t index) const {
    return index < _children.size() ? _children[index].get() : nullptr;
}

object* object::find_child(std::string_view name) const {
    for (const auto& c : _children) {
        if (c->_name == name) {
            return c.get();
        }
    }
    return nullptr;
}

// Empty parts are skipped, so "a//b" equals "a/b" and an empty path gives this object. "#2" is the
// third child, "#2x" gives null because the number must fill the part, and a lone "#" is an
// ordinary name.
object* object::find(std::string_view path) const {
    const object* at = this;
    while (!path.empty() && at != nullptr) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty()) {
            continue;
        }
        if (part.size() > 1 && part[0] == '#') {
            std::size_t index = 0;
            const auto* end = part.data() + part.size();
            auto [ptr, ec] = std::from_chars(part.data() + 1, end, index);
            at = (ec == std::errc{} && ptr == end) ? at->child(index) : nullptr;
        } else {
            at = at->find_child(part);
        }
    }
    return const_cast<object*>(at);
}

// A root gives 0, the same as a first child.
std::size_t object::sibling_index() const {
    if (_parent == nullptr) {
        return 0;
    }
    for (std::size_t i = 0; i < _parent->_children.size(); ++i) {
        if (_parent->_children[i].get() == this) {
            return i;
        }
    }
    return 0;
}

object& object::add_child(std::string name) {
    auto owned = std::make_unique<object>(*_world, std::move(name));
    object& ref = *owned;
    ref._parent = this;
    ref._live = _live;
    _children.push_back(std::move(owned));
    _world->note_tree_changed();
    return ref;
}

void object::attach(std::unique_ptr<component> c) {
    c->_owner = this;
    component& ref = *c;
    _components.push_back(std::move(c));
    if (_live && active_in_hierarchy()) {
        // Raised before awake() runs, so code called from there already sees the component as
        // woken.
        ref._awoken = true;
        _world->note_tree_changed();
        ref.awake();
        _world->note_woken();
    }
}

void object::destroy() {
    _world->queue_destroy(*this);
}

}  // namespace engine
