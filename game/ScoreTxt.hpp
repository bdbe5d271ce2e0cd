#pragma once

#include <cstdint>

#include "engine/core/component.hpp"
#include "engine/core/event.hpp"

namespace engine {
class text;
}

/// Shows the score keeper's score on the text of its object and counts each change from the
/// old value to the new one. It must start before the board opens (the scene places it earlier
/// in the tree), so that it hears the stored score announced at the level's opening.
class ScoreTxt : public engine::component {
  public:
    /// The length of one count, in seconds.
    static constexpr float COUNT_DURATION = 0.3f;

    /// Cuts a running count short and counts from `old_score` to `new_score`.
    void ScoreChanged(std::int32_t old_score, std::int32_t new_score);

    void start() override;
    void on_destroy() override;

  private:
    void show(std::int32_t score);

    engine::routine_handle _count;
    engine::text* _text = nullptr;
    engine::subscription _subscription = 0;
};
