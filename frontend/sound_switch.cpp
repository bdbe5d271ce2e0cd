/*
 * Keeps the audio mute state, the stored preference and the speaker icon in step, with the audio
 * engine holding the live state.
 */
#include "frontend/sound_switch.hpp"

#include "engine/audio/audio.hpp"
#include "engine/platform/preferences.hpp"

namespace sound_switch {

void apply_stored() {
    engine::audio::set_muted(engine::preferences::instance().get_int(SOUND_ON, 1) == 0);
}

bool toggle() {
    // Muted before the flip means sounding after it, so the old mute state is the new "on".
    const bool on = engine::audio::muted();
    engine::audio::set_muted(!on);
    engine::preferences::instance().set_int(SOUND_ON, on ? 1 : 0);
    return on;
}

}  // namespace sound_switch

void sound_button::start() {
    show(!engine::audio::muted());
}

void sound_button::update() {
    // The two are opposites while the icon is right; equal values mean the switch changed
    // elsewhere.
    if (_shown_on == engine::audio::muted()) {
        show(!engine::audio::muted());
    }
}

void sound_button::Pressed() {
    show(sound_switch::toggle());
}

void sound_button::show(bool sound_on) {
    _shown_on = sound_on;
    if (Icon != nullptr) {
        Icon->sprite_ref = sound_on ? OnSprite : OffSprite;
    }
}
