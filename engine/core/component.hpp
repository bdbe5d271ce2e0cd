#pragma once

#include "engine/core/routine.hpp"

namespace engine {

class object;
class world;

/// The base of every scene component. The world calls the hooks, always on the main thread, and
/// decides their order in one place (world.cpp).
class component {
  public:
    component() = default;
    component(const component&) = delete;
    component& operator=(const component&) = delete;
    virtual ~component();

    /// Called once, when the object is first active in a loaded scene, before any component of
    /// that scene starts; must not rely on other objects having woken.
    virtual void awake() {}
    /// Called once, before the component's first update; every object of its scene has woken.
    virtual void start() {}
    /// Called once a frame while the object is active, after input and before routines resume.
    virtual void update() {}
    /// Called when a press lands on this object's collider; must not destroy the object at once
    /// (use object::destroy, which is carried out at the end of the frame).
    virtual void on_click() {}
    /// Called once before the component is freed, if it woke; other objects that go in the same
    /// teardown still exist, so unsubscribing from them is safe.
    virtual void on_destroy() {}

    object& owner() const { return *_owner; }
    world& get_world() const;

    /// Duration of the last frame in scaled seconds.
    float dt() const;

    /// Runs `r` at once up to its first wait; it ends with this component at the latest.
    void start_routine(routine r);
    /// Like start_routine, and the handle owns the routine: resetting or destroying the handle
    /// stops it, so a member handle needs no clearing by hand.
    [[nodiscard]] routine_handle start_owned_routine(routine r);
    void stop_all_routines();

    bool has_woken() const { return _awoken; }
    bool has_started() const { return _started; }

  private:
    friend class object;
    friend class world;
    object* _owner = nullptr;
    bool _awoken = false;
    bool _started = false;
    bool _destroyed = false;
};

}  // namespace engine
