/*
 * Moves the form's generation into a routine, so start itself does not wait for the other
 * component; without a form, nothing is generated.
 */
#include "reskin/authoring/MBGameIconGenerator.hpp"

#include "reskin/authoring/reskinScripts.hpp"

void MBGameIconGenerator::start() {
    start_routine(initMain());
}

engine::routine MBGameIconGenerator::initMain() {
    if (main == nullptr) {
        co_return;
    }
    MBPropsToFiles* form = main;
    co_await engine::wait_until([form] { return form->IfStarted(); });
    form->GenerateUI(typeid(IconRunTimeDataClassAtt), "icon", "mem_icon", "GameIcon");
}
