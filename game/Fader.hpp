#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "engine/core/color.hpp"
#include "engine/core/object.hpp"
#include "engine/core/routine.hpp"
#include "engine/render/renderer.hpp"

/// Fades everything drawn under one scene object in or out through the alpha of each
/// renderer's "_Color". A plain object: its fades are routines that the caller starts on one of
/// its own components, and the caller keeps the fader alive while they run.
class Fader {
  public:
    explicit Fader(engine::object& root) : _transform(&root) {}

    /// Sets every "_Color" alpha to `opacity` (0..1) at once; alpha 0 switches those renderers off.
    void SetOpacity(float opacity);
    /// A fade from the highest alpha up to 1 over `duration` seconds; the caller starts it.
    engine::routine FadeIn(float duration, std::function<void()> finish_cb = {});
    /// A fade from the highest alpha down to 0 over `duration` seconds; the caller starts it.
    engine::routine FadeOut(float duration, std::function<void()> finish_cb = {});
    /// The largest "_Color" alpha among the renderers; 0 when none has the property.
    float _MaxAlpha();

    /// Sets aside room for `renderers` renderers and their colours, so that a fade started
    /// later (a matched card's) finds its lists without allocating; what it fades is still
    /// looked up when it starts.
    void Reserve(std::size_t renderers);

  private:
    engine::routine _fadeSequence(float fadingOutTime, std::function<void()> finish_cb);
    void load_renderers();
    void load_colors();

    engine::object* _transform;
    std::optional<std::vector<engine::renderer*>> _rendererObjects;
    std::optional<std::vector<engine::color>> _colors;
    std::vector<engine::renderer*> _reserved_renderers;
    std::vector<engine::color> _reserved_colors;
};
