#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio/audio.hpp"
#include "engine/core/color.hpp"
#include "engine/core/component.hpp"
#include "engine/core/event.hpp"
#include "engine/core/random.hpp"
#include "engine/render/texture.hpp"
#include "frontend/levels.hpp"
#include "game/Fader.hpp"
#include "game/IShuffleStrategy.hpp"

class card;

/// Raised once when the last pair is gone.
using GameWinHandle = engine::event<>;

/// Runs one level: picks the pictures, tints and fades in the cards that the scene placed as its
/// children (each holder with a "card_ui" child carrying the card), deals them through a shuffle
/// strategy after 1.5 s, judges clicks, turns mismatches back, celebrates matches, feeds the
/// score keeper, raises `GameWin` when the board is clear, and leaves for the menu on the back
/// key or the back button. It lives on the board object, beside an audio source.
class main_cards : public engine::component {
  public:
    /// The level the board plays, its row in `levels` (frontend/levels.hpp).
    using SCENE_TYPE = level_type;

    /// The fade-in of the board, during which clicks are not heard, in seconds.
    static constexpr float START_ANIM_DURATION = 1.5f;
    /// How long a mismatched pair stays up before it turns back and is charged, in seconds.
    static constexpr float AUTO_FLIP_BACK_DELAY = 2.0f;
    /// From a matching click to its points and fade, in seconds.
    static constexpr float MATCH_POINTS_DELAY = 0.5f;
    /// The cards' fade-out after a match, in seconds, before the win can be raised.
    static constexpr float MATCH_FADE_WAIT = 0.7f;

    std::unique_ptr<IShuffleStrategy> _ShuffleStrategy;
    /// Tint of each card's back and front edge; the level's slot replaces it at start.
    engine::color cards_back_color = engine::white;
    std::string _CARDS_FOLDER = "cards_front";
    /// The face-up cards that await judgement: 0, 1 or 2.
    std::vector<card*> _flipped_cards;
    std::vector<engine::sprite_ptr> _cards_sprites;
    /// The pictures in shuffled order, shared with the strategy.
    std::vector<engine::sprite_ptr> _random_ordered_sprites;
    /// The cards still on the board, shared with the strategy.
    std::vector<card*> _cards;
    /// The pending flip-back of a mismatched pair (empty when none).
    engine::routine_handle _auto_flip_cort;
    bool _win_invoked = false;
    // Set in the level scene.
    engine::audio_clip_ptr card_clicked_effect;
    engine::audio_clip_ptr match_effect;
    engine::audio_clip_ptr win_effect;
    engine::audio_clip_ptr back_effect;
    engine::audio_source* _audio_source = nullptr;
    GameWinHandle GameWin;
    /// The object that carries the rate-us prompt (set in the level scene).
    engine::object* RateUs = nullptr;
    SCENE_TYPE Type = SCENE_TYPE::SIX;
    /// The rate-us prompt is on screen: the game ignores clicks while it is.
    bool _ifRateUsShown = false;

    /// The click judge, subscribed to every card once the opening fade-in is over.
    void card_clicked(card& sender);
    /// The back button: plays the back sound and loads the start menu.
    void DoBack();

    /// A new list holding the elements of `list` in a uniformly random order; `list` ends empty.
    template <class T>
    static std::vector<T> shuffleList(std::vector<T>& list);

    engine::routine myStart();
    engine::routine AutoFlipBack();
    engine::routine UserRightAction(card& card_a, card& card_b);

    void awake() override;
    void start() override;
    void update() override;
    void on_destroy() override;

  private:
    void play(const engine::audio_clip_ptr& clip);
    void subscribe_click(card& c);
    void unsubscribe_click(card& c);
    /// Collects the cards in scene order and tints them; logs each broken holder once.
    void collect_cards();
    /// Logs the limits the deal cannot meet (odd count, too few pictures).
    void check_deal_limits() const;

    // The fader's routine runs for the board's opening, so the board keeps it for the scene.
    std::unique_ptr<Fader> _fader;
    std::vector<std::pair<card*, engine::subscription>> _click_subscriptions;
};

template <class T>
std::vector<T> main_cards::shuffleList(std::vector<T>& list) {
    std::vector<T> result;
    result.reserve(list.size());
    while (!list.empty()) {
        const auto index =
            static_cast<std::size_t>(engine::rng().range(0, static_cast<int>(list.size())));
        result.push_back(std::move(list[index]));
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    }
    return result;
}
