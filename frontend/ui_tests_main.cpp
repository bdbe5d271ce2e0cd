/*
 * Opens the rate dialog found under this object, skipping its pacing rules, and logs an error when
 * the child or its component is missing.
 */
#include "frontend/ui_tests_main.hpp"

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "frontend/rate_us.hpp"

void ui_tests_main::RateUs() {
    engine::object* holder = owner().find_child("rate_us");
    rate_us* dialog = holder != nullptr ? holder->get_component<rate_us>() : nullptr;
    if (dialog == nullptr) {
        engine::log_error("ui_tests_main: no child \"rate_us\" with a rate_us component");
        return;
    }
    dialog->Show([] {}, true);
}
