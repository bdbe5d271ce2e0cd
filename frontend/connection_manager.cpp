#include "frontend/connection_manager.hpp"

#include <memory>

#include "engine/platform/app_services.hpp"
#include "engine/platform/web_request.hpp"

connection_manager& connection_manager::Instance() {
    static connection_manager instance;
    return instance;
}

void connection_manager::init(engine::component& target) {
    _has_started = true;
    target.start_routine(tryGetConnection());
}

engine::routine connection_manager::tryGetConnection() {
    // The menu is drawn and shown before the probe asks: the first request loads libcurl and
    // the libraries it maps, work that must not delay the first frame on screen.
    co_await engine::end_of_frame();
    co_await engine::next_frame();
    // The routine's frame owns the request for as long as it waits on it.
    const std::shared_ptr<engine::web_request> request =
        engine::web_request::get(engine::probe_url());
    co_await engine::wait_request(request);
    _has_connection = request->succeeded();
    _has_answer = true;
}
