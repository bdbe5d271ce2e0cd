/*
 * Passes a component's time and routine calls on to its owner's world, with the component itself
 * as the routines' key; the owner must be set before any of these calls.
 */
#include "engine/core/component.hpp"

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"

namespace engine {

component::~component() = default;

world& component::get_world() const {
    return _owner->get_world();
}

float component::dt() const {
    return get_world().delta_time();
}

void component::start_routine(routine r) {
    get_world().routines().start(this, std::move(r));
}

routine_handle component::start_owned_routine(routine r) {
    return get_world().routines().start_owned(this, std::move(r));
}

void component::stop_all_routines() {
    get_world().routines().stop_all(this);
}

}  // namespace engine
