/*
 * Hands the process-wide probe to the first copy that wakes, whose object then stays alive to run
 * the routine.
 */
#include "frontend/connection_manager_init.hpp"

#include "engine/core/object.hpp"
#include "frontend/connection_manager.hpp"

void connection_manager_init::awake() {
    if (_is_started_once) {
        return;
    }
    owner().dont_destroy_on_load();
    _is_started_once = true;
    connection_manager::Instance().init(*this);
}
