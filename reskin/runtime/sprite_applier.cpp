/*
 * Each subclass only picks a slot; the shared start reads it once, so the slot must be filled
 * before the object starts. An object without a sprite renderer is left alone.
 */
#include "reskin/runtime/sprite_applier.hpp"

#include "engine/core/object.hpp"
#include "engine/render/sprite_renderer.hpp"
#include "reskin/runtime/RunTimeReskinData.hpp"

void sprite_applier::start() {
    const engine::sprite_ptr& s = slot();
    if (engine::is_empty(s)) {
        return;
    }
    if (auto* r = owner().get_component<engine::sprite_renderer>()) {
        r->set_sprite(s);
    }
}

const engine::sprite_ptr& MBBGReskin::slot() const {
    return RunTimeReskinData::BackgroundSprite;
}

const engine::sprite_ptr& MBScoreBGReskin::slot() const {
    return RunTimeReskinData::ScoreBackground;
}

const engine::sprite_ptr& MBCardUIStampReskin::slot() const {
    return RunTimeReskinData::CardBackStamp;
}
