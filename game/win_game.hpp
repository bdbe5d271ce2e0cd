#pragma once

#include <memory>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/render/particle_system.hpp"
#include "engine/render/sprite_renderer.hpp"
#include "game/Fader.hpp"

namespace engine {
class text;
}

/// The win show: bursts, a background and the "win_txt" text fade in, stay, fade out, and the
/// level loads again for a new game. Hidden from its start until `Show`.
class win_game : public engine::component {
  public:
    /// The show's fade-in, in seconds.
    static constexpr float FADE_IN_DURATION = 1.5f;
    /// How long the show stays after its fade-in before the bursts stop, in seconds.
    static constexpr float HOLD_DURATION = 1.3f;
    /// The show's fade-out before the level loads again, in seconds.
    static constexpr float FADE_OUT_DURATION = 0.7f;

    // Set in the level scene.
    engine::sprite_renderer* bg = nullptr;
    std::vector<engine::particle_system*> patri_syss;

    std::unique_ptr<Fader> _fader;
    engine::text* _txt_comp = nullptr;

    /// Plays the show; a splash screen stays on screen and loads nothing.
    void Show(bool is_splash_screen);
    engine::routine startShow(bool is_splash_screen);

    void start() override;
};
