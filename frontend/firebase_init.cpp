/*
 * Runs the reskin colour update from the first copy that wakes.
 */
#include "frontend/firebase_init.hpp"

#include "engine/core/object.hpp"
#include "reskin/runtime/updateReskinData.hpp"

void firebase_init::awake() {
    if (_is_started_once) {
        return;
    }
    owner().dont_destroy_on_load();
    _is_started_once = true;
    updateReskinData();
}

// The leading :: picks the global function; without it the method would call itself endlessly.
void firebase_init::updateReskinData() {
    ::updateReskinData();
}
