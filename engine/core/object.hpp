#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"

namespace engine {

class world;

/// Gives the pixel map for the subtree of the object that carries it (a UI canvas).
class view_provider {
  public:
    virtual ~view_provider() = default;
    virtual affine2d view(const world& w) const = 0;
};

/// A scene object: a name, an active flag, a transform, ordered children and components.
class object {
  public:
    object(world& w, std::string name);
    object(const object&) = delete;
    object& operator=(const object&) = delete;
    ~object();

    const std::string& name() const { return _name; }
    void set_name(std::string name) { _name = std::move(name); }
    world& get_world() const { return *_world; }

    bool active_self() const { return _active; }
    bool active_in_hierarchy() const;
    /// Activating an object wakes the components of its subtree that have not woken yet.
    void set_active(bool active);

    // Transform: position in its parent's units, rotation as Euler degrees, scale.
    vec3 local_position() const { return _position; }
    void set_local_position(vec3 p);
    vec3 local_rotation() const { return _rotation; }
    void set_local_rotation(vec3 euler_degrees);
    /// Rotates by Euler degrees in the object's own space (here: adds them).
    void rotate(vec3 euler_degrees);
    /// Rotation about the vertical axis in degrees, 0 (inclusive) .. 360 (exclusive).
    float rotation_y() const { return normalize_degrees(_rotation.y); }
    vec3 local_scale() const { return _scale; }
    void set_local_scale(vec3 s);

    object* parent() const { return _parent; }
    std::size_t child_count() const { return _children.size(); }
    object* child(std::size_t index) const;
    /// The first direct child of that name, or null.
    object* find_child(std::string_view name) const;
    /// A descendant by a path of child names joined by '/'; "#N" names the N-th child.
    object* find(std::string_view path) const;
    /// Index of this object among its parent's children.
    std::size_t sibling_index() const;

    /// Adds a child; on a live object it is live (and woken as components are added) at once.
    object& add_child(std::string name);

    template <class T, class... Args>
    T& add_component(Args&&... args) {
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *owned;
        attach(std::move(owned));
        return ref;
    }

    template <class T>
    T* get_component() const {
        for (const auto& c : _components) {
            if (auto* t = dynamic_cast<T*>(c.get())) {
                return t;
            }
        }
        return nullptr;
    }

    /// Components of type T in this object and its descendants, in pre-order.
    template <class T>
    void get_components_in_children(std::vector<T*>& out, bool include_inactive = false) const {
        if (!include_inactive && !_active) {
            return;
        }
        for (const auto& c : _components) {
            if (auto* t = dynamic_cast<T*>(c.get())) {
                out.push_back(t);
            }
        }
        for (const auto& ch : _children) {
            ch->get_components_in_children(out, include_inactive);
        }
    }
    template <class T>
    T* get_component_in_children() const {
        std::vector<T*> found;
        get_components_in_children(found, true);
        return found.empty() ? nullptr : found.front();
    }
    /// The nearest component of type T on this object or an ancestor.
    template <class T>
    T* get_component_in_parent() const {
        for (const object* o = this; o != nullptr; o = o->_parent) {
            if (auto* t = o->get_component<T>()) {
                return t;
            }
        }
        return nullptr;
    }

    const std::vector<std::unique_ptr<component>>& components() const { return _components; }
    const std::vector<std::unique_ptr<object>>& children() const { return _children; }

    /// Destroys the object and its subtree at the end of the frame.
    void destroy();
    bool is_destroy_pending() const { return _destroy_pending; }
    /// Keeps this top-level object alive through scene loads.
    void dont_destroy_on_load() { _survives = true; }
    bool survives_loads() const { return _survives; }

    /// The pixel map of this object, as of the last transform pass of the world.
    const affine2d& to_pixels() const { return _to_pixels; }
    /// False when the object's accumulated turn about the vertical axis shows its back.
    bool faces_viewer() const { return _faces_viewer; }
    /// Sum of the z positions from the root: smaller is nearer to the viewer.
    float world_z() const { return _world_z; }

    void set_view_provider(const view_provider* provider);
    const view_provider* get_view_provider() const { return _view; }

    bool is_live() const { return _live; }

  private:
    friend class world;
    void attach(std::unique_ptr<component> c);

    world* _world;
    std::string _name;
    bool _active = true;
    bool _live = false;
    bool _survives = false;
    bool _destroy_pending = false;
    vec3 _position;
    vec3 _rotation;
    vec3 _scale{1.0f, 1.0f, 1.0f};
    object* _parent = nullptr;
    std::vector<std::unique_ptr<object>> _children;
    std::vector<std::unique_ptr<component>> _components;
    const view_provider* _view = nullptr;
    affine2d _to_pixels;
    bool _faces_viewer = true;
    float _world_z = 0.0f;
};

}  // namespace engine
