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

routine_handle component::start_routine(routine r) {
    return get_world().routines().start(this, std::move(r));
}

void component::stop_routine(routine_handle handle) {
    get_world().routines().stop(handle);
}

void component::stop_all_routines() {
    get_world().routines().stop_all(this);
}

}  // namespace engine
