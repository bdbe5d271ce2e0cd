#include "game/card.hpp"

#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/render/renderer.hpp"

void card::awake() {
    if (_fade_out_go == nullptr || _front == nullptr || _back == nullptr ||
        _front_edge == nullptr || _front_bg == nullptr || _pratic_sys == nullptr) {
        engine::log_error("card '" + owner().name() + "' is missing a scene reference");
    }
    if (_fade_out_go != nullptr) {
        // Room for every renderer under the card; the fade still finds them when it starts.
        std::vector<engine::renderer*> renderers;
        _fade_out_go->get_components_in_children(renderers, true);
        _next_fader = std::make_unique<Fader>(*_fade_out_go);
        _next_fader->Reserve(renderers.size());
    }
}

void card::ChangeSprite(engine::sprite_ptr sprite) {
    if (_front != nullptr) {
        _front->set_sprite(std::move(sprite));
    }
}

void card::PlayParti() {
    if (_pratic_sys != nullptr) {
        _pratic_sys->play();
    }
}

void card::update() {
    if (_fade_out_go == nullptr) {
        return;
    }
    float y = _fade_out_go->rotation_y();
    if (_filpped_to_side == FlipSide::Front && y < 180.0f) {
        _fade_out_go->rotate({0.0f, 180.0f * dt() / FLIP_TO_FRONT_DURATION, 0.0f});
        y = _fade_out_go->rotation_y();
        // Landing exactly on 180 also ends the turn; otherwise it would end with no event.
        if (y >= 180.0f) {
            _fade_out_go->set_local_rotation({0.0f, 180.0f, 0.0f});
            if (FinishFlip.has_handlers()) {
                FinishFlip.raise(*this, FlipSide::Front);
            }
        }
        return;
    }
    if (_filpped_to_side == FlipSide::Back && y > 0.0f) {
        _fade_out_go->rotate({0.0f, -180.0f * dt() / FLIP_TO_BACK_DURATION, 0.0f});
        y = _fade_out_go->rotation_y();
        // Past 0 the angle wraps above 180; landing exactly on 0 ends the turn as well.
        if (y > 180.0f || y == 0.0f) {
            _fade_out_go->set_local_rotation({0.0f, 0.0f, 0.0f});
            if (FinishFlip.has_handlers()) {
                FinishFlip.raise(*this, FlipSide::Back);
            }
        }
        return;
    }
    if (_fade_out) {
        _fade_out = false;
        // A fade still running belongs to the fader that is replaced: stop it first.
        _fade_routine.reset();
        _fader = _next_fader ? std::move(_next_fader) : std::make_unique<Fader>(*_fade_out_go);
        _fade_routine = start_owned_routine(_fader->FadeOut(FADE_OUT_DURATION));
    }
}

void card::on_click() {
    if (CardClicked.has_handlers()) {
        CardClicked.raise(*this);
    }
}
