#include "frontend/rate_us.hpp"

#include <algorithm>
#include <cassert>
#include <utility>

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/platform/app_services.hpp"
#include "engine/platform/clock.hpp"
#include "engine/ui/ui_element.hpp"
#include "frontend/connection_manager.hpp"
#include "frontend/current_session.hpp"
#include "reskin/runtime/RunTimeReskinData.hpp"

bool rate_us::Show(closed_callback closed_action, bool force) {
    if (!force && !pacing_allows_showing()) {
        return false;
    }
    // A forced call replaces a stored callback, which is then never called.
    _closed_action = std::move(closed_action);
    if (!_closed_action) {
        // The stored callback is what marks the dialog as shown, so an empty one stands in.
        _closed_action = [] {};
    }
    set_canvas_enabled(true);
    return true;
}

bool rate_us::pacing_allows_showing() const {
    if (_closed_action) {
        return false;
    }
    if (!connection_manager::Instance().HasConnection()) {
        return false;
    }
    user_data& data = user_data::Instance();
    if (data.IfRateUsIsNever()) {
        return false;
    }
    // The level scene being woken is not counted yet: the first level of a process never asks.
    if (current_session::Instance().CardsSceneOpenedCount() == 0) {
        return false;
    }
    if (data.GetUserSession() < 2) {
        return false;
    }
    // Before the first answer there is no waiting period; a clock set back keeps it waiting.
    if (data.GetRateUsShownCount() >= 1 &&
        engine::days_between(data.GetRateUsLastShown(), engine::now_ticks()) < WAIT_DAYS) {
        return false;
    }
    return true;
}

void rate_us::Hide() {
    set_canvas_enabled(false);
    // Taken out before the call, so that a callback that opens the dialog again keeps its own.
    closed_callback closed = std::exchange(_closed_action, nullptr);
    if (closed) {
        closed();
    }
}

void rate_us::RateClicked() {
    user_data::Instance().UpdateRateUs(RateUsParam::Later);
    Hide();
    open_store_page();
}

void rate_us::NeverClicked() {
    user_data::Instance().UpdateRateUs(RateUsParam::Never);
    Hide();
}

void rate_us::LaterClicked() {
    user_data::Instance().UpdateRateUs(RateUsParam::Later);
    Hide();
}

void rate_us::OutsideClicked() {
    user_data::Instance().UpdateRateUs(RateUsParam::Later);
    Hide();
}

void rate_us::BackClicked() {
    user_data::Instance().UpdateRateUs(RateUsParam::Later);
    Hide();
}

std::string rate_us::store_page_link() {
    return engine::store_page_url(engine::bundle_identifier());
}

bool rate_us::open_store_page() {
    return engine::open_url(store_page_link());
}

void rate_us::start() {
    if (backGround != nullptr && !engine::is_empty(RunTimeReskinData::RateUsBackground)) {
        backGround->set_sprite(RunTimeReskinData::RateUsBackground);
    }
    // A dialog that a caller opened while the scene was waking stays open.
    if (!_closed_action) {
        Hide();
    }
}

void rate_us::update() {
    if (update_size) {
        update_size = false;
        fit_panel_to_screen();
    }
    const engine::world& w = get_world();
    if (w.screen_width() != lastWidth || w.screen_height() != lastHeight) {
        lastWidth = w.screen_width();
        lastHeight = w.screen_height();
        update_size = true;
    }
}

void rate_us::fit_panel_to_screen() {
    engine::object* panel = owner().find_child("bg");
    engine::ui_rect* area = panel != nullptr ? panel->get_component<engine::ui_rect>() : nullptr;
    if (area == nullptr || area->size.x <= 0.0f || area->size.y <= 0.0f) {
        return;
    }
    const engine::world& w = get_world();
    const float s = std::min(static_cast<float>(w.screen_width()) * SCREEN_SHARE / area->size.x,
                             static_cast<float>(w.screen_height()) * SCREEN_SHARE / area->size.y);
    panel->set_local_scale({s, s, 1.0f});
}

void rate_us::set_canvas_enabled(bool enabled) {
    engine::canvas* own_canvas = owner().get_component<engine::canvas>();
    assert(own_canvas != nullptr && "rate_us needs a canvas on its own object");
    if (own_canvas != nullptr) {
        own_canvas->enabled = enabled;
    }
}
