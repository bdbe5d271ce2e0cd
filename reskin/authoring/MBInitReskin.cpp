/*
 * Builds the reskin form when the scene starts, once the form component has started itself.
 */
#include "reskin/authoring/MBInitReskin.hpp"

#include "reskin/authoring/reskinScripts.hpp"

void MBInitReskin::start() {
    start_routine(initMain());
}

engine::routine MBInitReskin::initMain() {
    if (main == nullptr) {
        co_return;
    }
    MBPropsToFiles* form = main;
    // Generating earlier would find no widget templates, since the form's start() registers them.
    co_await engine::wait_until([form] { return form->IfStarted(); });
    form->GenerateUI(typeid(reskinScripts::ReskinClass), "reskin", "game_reskin", "start_scene");
}
