/*
 * Plays the show as one timed routine. start hides the fader's objects and the text; startShow
 * fades both in, holds, stops the particles and, unless it is a splash screen, fades out and
 * reloads the active scene. A missing text or background just leaves that part out.
 */
#include "game/win_game.hpp"

#include <string>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/text.hpp"
#include "reskin/runtime/RunTimeReskinData.hpp"

void win_game::start() {
    engine::object* holder = owner().find_child("win_txt");
    _txt_comp = holder != nullptr ? holder->get_component<engine::text>() : nullptr;
    if (_txt_comp == nullptr) {
        engine::log_error("The win show '" + owner().name() +
                          "' has no child 'win_txt' with a text");
    } else {
        if (RunTimeReskinData::WonTextColor.has_value) {
            _txt_comp->set_color(RunTimeReskinData::WonTextColor.value);
        }
        // Hidden through its display alpha, so that its colour stays as set.
        _txt_comp->cross_fade_alpha(0.0f, 0.0f);
    }
    _fader = std::make_unique<Fader>(owner());
    _fader->SetOpacity(0.0f);
    if (bg != nullptr && !engine::is_empty(RunTimeReskinData::YouWonBackground)) {
        bg->set_sprite(RunTimeReskinData::YouWonBackground);
    }
}

void win_game::Show(bool is_splash_screen) {
    start_routine(startShow(is_splash_screen));
}

engine::routine win_game::startShow(bool is_splash_screen) {
    for (engine::particle_system* p : patri_syss) {
        p->play();
    }
    const float duration = FADE_IN_DURATION;
    // The fader is made in start, so a show asked for earlier runs its timing without this fade.
    if (_fader) {
        start_routine(_fader->FadeIn(duration));
    }
    if (_txt_comp != nullptr) {
        _txt_comp->cross_fade_alpha(1.0f, duration);
    }
    // The wait spans the fade-in and the hold: the bursts stop 1.5 + 1.3 = 2.8 s into the show,
    // and the level reloads after another 0.7 s, at 3.5 s.
    co_await engine::wait_seconds(duration + HOLD_DURATION);

    const float fade_out_duration = FADE_OUT_DURATION;
    for (engine::particle_system* p : patri_syss) {
        p->stop();
    }
    if (is_splash_screen) {
        co_return;
    }
    if (_fader) {
        start_routine(_fader->FadeOut(fade_out_duration));
    }
    if (_txt_comp != nullptr) {
        _txt_comp->cross_fade_alpha(0.0f, fade_out_duration);
    }
    co_await engine::wait_seconds(fade_out_duration);
    // A back key or button in this very frame has asked for the menu: that load stands.
    if (!get_world().has_pending_load()) {
        get_world().load_scene(get_world().active_scene_name());
    }
}
