/*
 * Turns score changes into a running count on screen. The score keeper's event starts a routine
 * owned by this component, and each value that routine reports goes through the localized score
 * text. Without a text component the events still arrive but nothing is drawn.
 */
#include "game/ScoreTxt.hpp"

#include <string>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/ui/text.hpp"
#include "game/IntRunner.hpp"
#include "game/ScoringCal.hpp"
#include "localization/localization.hpp"
#include "reskin/runtime/RunTimeReskinData.hpp"

void ScoreTxt::start() {
    _text = owner().get_component<engine::text>();
    if (_text == nullptr) {
        engine::log_error("The score text '" + owner().name() +
                          "' has no text to show the score on");
    } else if (std::string font = localization::Instance().GetFont(); !font.empty()) {
        // Without its font the text keeps the scene's; the loader has logged the missing file.
        _text->set_font(std::move(font));
    }
    _subscription = ScoringCal::Instance().ScoreChanged.subscribe(
        [this](std::int32_t old_score, std::int32_t new_score) {
            ScoreChanged(old_score, new_score);
        });
    // Needed for a stored score of 0: the count from 0 to 0 reports no value, so this line is what
    // shows it.
    show(0);
    if (_text != nullptr && RunTimeReskinData::ScoringColor.has_value) {
        _text->set_color(RunTimeReskinData::ScoringColor.value);
    }
}

void ScoreTxt::on_destroy() {
    // The keeper outlives this component and its handler captures `this`, so the handler must go
    // before the component does.
    ScoringCal::Instance().ScoreChanged.unsubscribe(_subscription);
    _subscription = 0;
}

void ScoreTxt::ScoreChanged(std::int32_t old_score, std::int32_t new_score) {
    // Assigning the new count stops the one still running.
    _count = start_owned_routine(IntRunner::Run(COUNT_DURATION, old_score, new_score,
                                                [this](std::int32_t value) { show(value); }));
}

void ScoreTxt::show(std::int32_t score) {
    if (_text != nullptr) {
        _text->set_text(localization::Instance().Localized().GAME_SCORE_WITH_NO(score));
    }
}
