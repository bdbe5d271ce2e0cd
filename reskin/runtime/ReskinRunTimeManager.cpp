/*
 * Loads the authoring scene, or does nothing when no world is current.
 */
#include "reskin/runtime/ReskinRunTimeManager.hpp"

#include "engine/core/world.hpp"

void ReskinRunTimeManager::RunReskinScene() {
    if (engine::world* w = engine::world::current()) {
        w->load_scene("reskin_scene");
    }
}
