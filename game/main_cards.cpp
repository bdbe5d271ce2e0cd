/*
 * Play is driven by card clicks, and `_flipped_cards` is the state that `card_clicked` and
 * `AutoFlipBack` share. `awake` settles the pictures and the rate-us prompt, then `start` settles
 * the tint and launches `myStart`, which subscribes to the cards only after the fade-in and hands
 * the shuffled lists to the strategy. Each click then either opens a pair, starts `AutoFlipBack`
 * for a mismatch, or starts `UserRightAction` for a match. A matched card leaves `_cards` and the
 * click subscriptions at once, and the shrinking `_cards` is what decides the win.
 */
#include "game/main_cards.hpp"

#include <algorithm>
#include <string>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/render/resources.hpp"
#include "frontend/current_session.hpp"
#include "frontend/rate_us.hpp"
#include "game/ScoringCal.hpp"
#include "game/ShufflStrategyFactory.hpp"
#include "game/card.hpp"
#include "reskin/runtime/RunTimeReskinData.hpp"

namespace {

constexpr const char* start_scene = "start_scene";

// An empty slot leaves `target` as it was, so the board keeps the colour it already had.
void take_slot(const engine::optional_color& slot, engine::color& target) {
    if (slot.has_value) {
        target = slot.value;
    }
}

rate_us* prompt_of(engine::object* holder) {
    return holder != nullptr ? holder->get_component<rate_us>() : nullptr;
}

}  // namespace

void main_cards::awake() {
    // A slot that holds a list is used as it is, even an empty one.
    if (RunTimeReskinData::Cards.has_value()) {
        _cards_sprites = *RunTimeReskinData::Cards;
    } else {
        _cards_sprites = engine::resources::load_all_sprites(_CARDS_FOLDER);
    }

    if (rate_us* prompt = prompt_of(RateUs)) {
        // Until the callback lowers the flag, `card_clicked` drops clicks and `update` hands the
        // back key to the prompt.
        _ifRateUsShown = prompt->Show([this] { _ifRateUsShown = false; }, false);
    } else {
        engine::log_error("The board '" + owner().name() +
                          "' has no rate-us prompt (RateUs); the level plays without one");
    }
}

void main_cards::start() {
    _audio_source = owner().get_component<engine::audio_source>();
    if (const level_row* level = level_of(Type)) {
        current_session::Instance().SceneOpened(level->opened_count);
        if (const engine::optional_color* slot = reskin_color_slot(level->back_color_slot)) {
            take_slot(*slot, cards_back_color);
        }
    }
    // Started last because `collect_cards`, its first step, paints the cards with the
    // `cards_back_color` settled above.
    start_routine(myStart());
}

void main_cards::collect_cards() {
    _cards.clear();
    for (std::size_t i = 0; i < owner().child_count(); ++i) {
        engine::object& holder = *owner().child(i);
        engine::object* ui = holder.find_child("card_ui");
        card* c = ui != nullptr ? ui->get_component<card>() : nullptr;
        if (c == nullptr) {
            engine::log_error("The card holder '" + holder.name() + "' of the board '" +
                              owner().name() +
                              "' has no child 'card_ui' with a card; it is left out of the game");
            continue;
        }
        if (c->_front_edge != nullptr) {
            c->_front_edge->get_material().set_color("_Color", cards_back_color);
        }
        if (c->_back != nullptr) {
            c->_back->get_material().set_color("_Color", cards_back_color);
        }
        if (RunTimeReskinData::CardBackgroundColor.has_value && c->_front_bg != nullptr) {
            c->_front_bg->get_material().set_color("_Color",
                                                   RunTimeReskinData::CardBackgroundColor.value);
        }
        _cards.push_back(c);
    }
}

// It only reports; the deal goes on regardless. With 13 cards and 4 pictures both checks log: 13
// is odd, and 13 / 2 gives 6 pairs, more than 4.
void main_cards::check_deal_limits() const {
    const std::size_t count = _cards.size();
    const std::string board = "The board '" + owner().name() + "'";
    if (count % 2 != 0) {
        engine::log_error(board + " has " + std::to_string(count) +
                          " cards, an odd number; the last card dealt has no pair");
    }
    const std::size_t pairs = count / 2;
    // Tested before the size comparison, which an empty list would also satisfy, so that no reuse
    // of pictures is reported when there are none. A board without cards has 0 pairs and logs
    // neither.
    if (_cards_sprites.empty() && pairs > 0) {
        engine::log_error(board + " has no card pictures for its " + std::to_string(pairs) +
                          " pairs; the cards are dealt their tags and keep their pictures");
    } else if (_cards_sprites.size() < pairs) {
        engine::log_error(board + " has " + std::to_string(_cards_sprites.size()) +
                          " card pictures for " + std::to_string(pairs) +
                          " pairs; pictures are reused for the missing pairs");
    }
}

engine::routine main_cards::myStart() {
    collect_cards();
    check_deal_limits();

    _fader = std::make_unique<Fader>(owner());
    // The board is made transparent before the fade starts, so it does not show at full opacity
    // first.
    _fader->SetOpacity(0.0f);
    start_routine(_fader->FadeIn(START_ANIM_DURATION));

    ScoringCal::Instance().init(static_cast<int>(owner().child_count()), Type);

    co_await engine::wait_seconds(START_ANIM_DURATION);

    _flipped_cards.clear();
    _flipped_cards.reserve(2);  // a pair at most: the first clicks of play allocate nothing
    for (card* c : _cards) {
        subscribe_click(*c);
    }
    _cards = shuffleList(_cards);
    // `shuffleList` empties the list it is given, so it works on a copy and `_cards_sprites` stays
    // whole.
    std::vector<engine::sprite_ptr> pictures(_cards_sprites.begin(), _cards_sprites.end());
    _random_ordered_sprites = shuffleList(pictures);
    _ShuffleStrategy = ShufflStrategyFactory::create(_cards, _random_ordered_sprites, Type);
    _ShuffleStrategy->startShuffleStrategy();
}

// The outcome follows from how many cards are already up. With none, the sender becomes the first
// of a pair; with one, the two tags are compared; with two, that mismatch is turned back first and
// the sender starts a new pair. The strategy is told of the click before the prompt is checked, so
// it also hears clicks the game ignores.
void main_cards::card_clicked(card& sender) {
    if (_ShuffleStrategy) {
        _ShuffleStrategy->cardClickShuffleStrategy(sender, _flipped_cards);
    }
    if (_ifRateUsShown) {
        return;
    }
    play(card_clicked_effect);

    // The pending mismatch is charged now instead of at the end of its wait.
    if (!_auto_flip_cort.done()) {
        // Dropping the routine keeps `AutoFlipBack` from charging the same mismatch a second time.
        _auto_flip_cort.reset();
        ScoringCal::Instance().UserWrong();
    }
    // A click on one of the two mismatched cards also lands here: the card is turned back with its
    // partner, then turned up again below as the first of a new pair.
    if (_flipped_cards.size() == 2) {
        for (card* c : _flipped_cards) {
            c->flipCard(FlipSide::Back);
        }
        _flipped_cards.clear();
    }
    // Without this, a second click on the lone face-up card would compare it with itself and count
    // as a match.
    if (!_flipped_cards.empty() && _flipped_cards.front() == &sender) {
        return;
    }

    sender.flipCard(FlipSide::Front);
    if (_flipped_cards.size() == 1) {
        card& a = *_flipped_cards.front();
        if (a.CardTag == sender.CardTag) {
            start_routine(UserRightAction(a, sender));
            // Both cards stop listening and leave `_cards` at the click, not after the fade, so
            // they cannot be judged again while `UserRightAction` is still running.
            unsubscribe_click(a);
            unsubscribe_click(sender);
            std::erase(_cards, &a);
            std::erase(_cards, &sender);
            _flipped_cards.clear();
            if (_ShuffleStrategy) {
                _ShuffleStrategy->afterCardsRevmoedShuffleStrategy();
            }
            return;
        }
        // The handle is kept so that the next click can cancel the wait. The sender joins
        // `_flipped_cards` just below, well before the routine counts two cards.
        _auto_flip_cort = start_owned_routine(AutoFlipBack());
    }
    _flipped_cards.push_back(&sender);
    if (_ShuffleStrategy) {
        _ShuffleStrategy->afterCardsRevmoedShuffleStrategy();
    }
}

engine::routine main_cards::AutoFlipBack() {
    co_await engine::wait_seconds(AUTO_FLIP_BACK_DELAY);
    if (_flipped_cards.size() == 2) {
        for (card* c : _flipped_cards) {
            c->flipCard(FlipSide::Back);
        }
        _flipped_cards.clear();
    }
    ScoringCal::Instance().UserWrong();
}

// Points come 0.5 s after the click and the win check 0.7 s later, at 1.2 s. If the last two pairs
// are matched within that time, both routines find `_cards` empty, and `_win_invoked` lets only
// the first raise the win.
engine::routine main_cards::UserRightAction(card& card_a, card& card_b) {
    play(match_effect);
    card_a.PlayParti();
    card_b.PlayParti();
    co_await engine::wait_seconds(MATCH_POINTS_DELAY);
    ScoringCal::Instance().UserRight();
    card_a.FadeOut();
    card_b.FadeOut();
    co_await engine::wait_seconds(MATCH_FADE_WAIT);
    // No pair is left: on a complete board that is an empty one; a broken board with an odd
    // card count can still be won, its lone card never matching.
    if (!_win_invoked && _cards.size() < 2) {
        _win_invoked = true;
        play(win_effect);
        if (GameWin.has_handlers()) {
            GameWin.raise();
        }
    }
}

void main_cards::update() {
    if (!get_world().input().back_key_down()) {
        return;
    }
    play(back_effect);
    if (_ifRateUsShown) {
        if (rate_us* prompt = prompt_of(RateUs)) {
            prompt->BackClicked();
            return;
        }
        // The flag was up but no prompt can be found, so it is lowered and the key leaves for the
        // menu as usual.
        _ifRateUsShown = false;
    }
    get_world().load_scene(start_scene);
}

void main_cards::DoBack() {
    play(back_effect);
    get_world().load_scene(start_scene);
}

// Only unmatched cards are still listed here, since a match removes its own entries. The handlers
// capture the board, so they must not outlive it.
void main_cards::on_destroy() {
    for (auto& [c, token] : _click_subscriptions) {
        c->CardClicked.unsubscribe(token);
    }
    _click_subscriptions.clear();
}

// A missing audio source or an unset clip means silence, so callers need not check either.
void main_cards::play(const engine::audio_clip_ptr& clip) {
    if (_audio_source != nullptr && clip) {
        _audio_source->play_one_shot(clip);
    }
}

void main_cards::subscribe_click(card& c) {
    const engine::subscription token =
        c.CardClicked.subscribe([this](card& sender) { card_clicked(sender); });
    _click_subscriptions.emplace_back(&c, token);
}

// A card without an entry is left alone. The loop returns right after the erase, which invalidates
// `it`.
void main_cards::unsubscribe_click(card& c) {
    for (auto it = _click_subscriptions.begin(); it != _click_subscriptions.end(); ++it) {
        if (it->first == &c) {
            c.CardClicked.unsubscribe(it->second);
            _click_subscriptions.erase(it);
            return;
        }
    }
}
