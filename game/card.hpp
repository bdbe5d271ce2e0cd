#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/event.hpp"
#include "engine/core/object.hpp"
#include "engine/render/particle_system.hpp"
#include "engine/render/sprite_renderer.hpp"
#include "game/Fader.hpp"

enum class FlipSide : std::int32_t { Front = 0, Back = 1 };

class card;

/// Raised with the clicked card.
using CardClickedHandler = engine::event<card&>;
/// Raised with the card and the side it has just reached.
using FinishFlipHandler = engine::event<card&, FlipSide>;

/// One playing card: turns between back and front about the vertical axis, shows the picture
/// the strategies give it, carries the pair tag, bursts and fades after a match, and reports
/// clicks. It decides nothing: the board tells it what to do.
class card : public engine::component {
  public:
    static constexpr float FLIP_TO_BACK_DURATION = 1.2f;   // seconds a half turn to the back
    static constexpr float FLIP_TO_FRONT_DURATION = 0.4f;  // seconds a half turn to the front
    static constexpr float FADE_OUT_DURATION = 0.7f;       // seconds

    // Set by the level scene; the card never creates or frees them.
    engine::particle_system* _pratic_sys = nullptr;
    engine::object* _fade_out_go = nullptr;
    engine::sprite_renderer* _front = nullptr;
    engine::sprite_renderer* _front_edge = nullptr;
    engine::sprite_renderer* _back = nullptr;
    engine::sprite_renderer* _front_bg = nullptr;

    FlipSide _filpped_to_side = FlipSide::Back;
    bool _fade_out = false;
    CardClickedHandler CardClicked;
    FinishFlipHandler FinishFlip;
    /// Pair tag: two face-up cards with equal tags match. Only the strategies write it.
    std::int32_t CardTag = 0;

    /// Sets the side to turn to; the turn happens in the per-frame step.
    void flipCard(FlipSide flip_to) { _filpped_to_side = flip_to; }
    /// Sets the picture of the front.
    void ChangeSprite(engine::sprite_ptr sprite);
    /// Starts the burst.
    void PlayParti();
    /// Asks for a fade-out, started once the card is not turning.
    void FadeOut() { _fade_out = true; }

    void awake() override;
    void update() override;
    void on_click() override;

  private:
    // The fade's routine uses the fader, so the card keeps it as long as it can run.
    std::unique_ptr<Fader> _fader;
    // Made when the card wakes, so that the fade of a match allocates nothing in its frame.
    std::unique_ptr<Fader> _next_fader;
    engine::routine_handle _fade_routine;
};
