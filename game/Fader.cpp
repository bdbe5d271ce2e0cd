/*
 * Applies one alpha to the "_Color" of the renderers under an object, either at once or frame by
 * frame in a routine. Both ways collect the renderer list on first use and keep it, so renderers
 * added later are not seen. A fade also keeps the colours it found the first time, and the two
 * lists share their indexes.
 */
#include "game/Fader.hpp"

#include <algorithm>

#include "engine/core/world.hpp"

namespace {
constexpr const char* color_property = "_Color";
}

void Fader::Reserve(std::size_t renderers) {
    _reserved_renderers.reserve(renderers);
    _reserved_colors.reserve(renderers);
}

void Fader::load_renderers() {
    if (_rendererObjects) {
        return;
    }
    // The reserved vector is moved in for its capacity.
    _rendererObjects.emplace(std::move(_reserved_renderers));
    _rendererObjects->clear();
    _transform->get_components_in_children(*_rendererObjects, false);
}

void Fader::load_colors() {
    if (_colors) {
        return;
    }
    _colors.emplace(std::move(_reserved_colors));
    _colors->clear();
    _colors->reserve(_rendererObjects->size());
    for (engine::renderer* r : *_rendererObjects) {
        const auto& m = r->get_material();
        // A renderer without the property still gets an entry, so that index i means the same
        // renderer in both lists.
        _colors->push_back(m.has_property(color_property) ? m.get_color(color_property)
                                                          : engine::color{});
    }
}

void Fader::SetOpacity(float opacity) {
    load_renderers();
    for (engine::renderer* r : *_rendererObjects) {
        auto& m = r->get_material();
        if (!m.has_property(color_property)) {
            continue;
        }
        engine::color c = m.get_color(color_property);
        c.a = opacity;
        m.set_color(color_property, c);
        r->enabled = opacity != 0.0f;
    }
}

engine::routine Fader::FadeIn(float duration, std::function<void()> finish_cb) {
    return _fadeSequence(duration, std::move(finish_cb));
}

engine::routine Fader::FadeOut(float duration, std::function<void()> finish_cb) {
    return _fadeSequence(-duration, std::move(finish_cb));
}

float Fader::_MaxAlpha() {
    load_renderers();
    float max_alpha = 0.0f;
    for (engine::renderer* r : *_rendererObjects) {
        const auto& m = r->get_material();
        if (m.has_property(color_property)) {
            max_alpha = std::max(max_alpha, m.get_color(color_property).a);
        }
    }
    return max_alpha;
}

// The sign of the time carries the direction: FadeOut(0.7) passes -0.7, a speed of about -1.43 per
// second, so alpha falls from 1 to 0 in 0.7 seconds, and from 0.5 in half that.
engine::routine Fader::_fadeSequence(float fadingOutTime, std::function<void()> finish_cb) {
    const bool fadingOut = fadingOutTime < 0.0f;
    const float fadingOutSpeed = 1.0f / fadingOutTime;
    load_renderers();
    load_colors();
    // An earlier fade-out or a zero opacity may have left renderers switched off.
    for (engine::renderer* r : *_rendererObjects) {
        r->enabled = true;
    }
    float alphaValue = _MaxAlpha();
    engine::world& w = _transform->get_world();
    while ((alphaValue >= 0.0f && fadingOut) || (alphaValue <= 1.0f && !fadingOut)) {
        alphaValue += w.delta_time() * fadingOutSpeed;
        // The running value may step past the end; clamping makes the last alpha written exactly 0
        // or 1.
        const float clamped = std::clamp(alphaValue, 0.0f, 1.0f);
        for (std::size_t i = 0; i < _rendererObjects->size(); ++i) {
            auto& m = (*_rendererObjects)[i]->get_material();
            if (m.has_property(color_property)) {
                const engine::color& cached = (*_colors)[i];
                m.set_color(color_property, {cached.r, cached.g, cached.b, clamped});
            }
        }
        co_await engine::next_frame();
    }
    if (fadingOut) {
        for (engine::renderer* r : *_rendererObjects) {
            r->enabled = false;
        }
    }
    if (finish_cb) {
        finish_cb();
    }
}
