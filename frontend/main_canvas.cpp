/*
 * Runs the start menu: start applies the filled colour slots and caches the launch count, then
 * update polls the back key and refreshes the rate button. Level and rate handlers click before
 * they act, while the digit handlers feed a code to CheckPass.
 */
#include "frontend/main_canvas.hpp"

#include "engine/core/world.hpp"
#include "engine/platform/app_services.hpp"
#include "frontend/connection_manager.hpp"
#include "frontend/levels.hpp"
#include "frontend/rate_us.hpp"
#include "frontend/user_data.hpp"
#include "reskin/runtime/ReskinRunTimeManager.hpp"
#include "reskin/runtime/RunTimeReskinData.hpp"

void main_canvas::start() {
    if (RunTimeReskinData::MemmoryGameColor.has_value && MemoryGameText != nullptr) {
        MemoryGameText->set_color(RunTimeReskinData::MemmoryGameColor.value);
    }
    // Plates and rows pair by index, so the loop ends at the shorter list; an unfilled slot leaves
    // the plate's tint alone.
    for (std::size_t i = 0; i < levels.size() && i < LevelButtons.size(); ++i) {
        const engine::optional_color* slot = reskin_color_slot(levels[i].button.color_slot);
        if (slot != nullptr && slot->has_value && LevelButtons[i] != nullptr) {
            LevelButtons[i]->set_color(slot->value);
        }
    }
    _audio_source = owner().get_component<engine::audio_source>();
    // The flag is static, so coming back to the menu in the same process does not count another
    // launch.
    if (!_once_opend) {
        user_data::Instance().IncUserSession();
        _once_opend = true;
    }
    // Read once: nothing changes the launch count while the menu is shown, and a query a
    // frame would cost a database read and its allocations.
    _user_session = user_data::Instance().GetUserSession();
    _updateBtns();
}

void main_canvas::update() {
    if (get_world().input().back_key_down()) {
        play_click();
        if (ReskinRunTimeManager::IsInReskinMode) {
            ReskinRunTimeManager::RunReskinScene();
        } else {
            engine::request_quit();
        }
    }
    _updateBtns();
}

void main_canvas::_updateBtns() {
    if (RateUsBtn != nullptr) {
        // Needs a cached count of 3 or more; the probe may answer after start, so update repeats
        // this check.
        RateUsBtn->set_active(_user_session > 2 && connection_manager::Instance().HasConnection());
    }
}

void main_canvas::play_click() {
    if (_audio_source != nullptr) {
        _audio_source->play_one_shot(button_effect);
    }
}

void main_canvas::StartLevel(std::string_view scene) {
    play_click();
    get_world().load_scene(std::string(scene));
}

void main_canvas::RateUs() {
    play_click();
    engine::open_url(rate_us::store_page_link());
}

void main_canvas::clicked_1() {
    pass += "1";
    CheckPass();
}

void main_canvas::clicked_2() {
    pass += "2";
    CheckPass();
}

void main_canvas::CheckPass() {
    // Compares everything entered on this object so far: 2, 1, 1, 2 matches, 12112 does not.
    if (pass == "2112") {
        get_world().load_scene("ui_tests");
    }
}
