#pragma once

#include <cstdint>

/// How many times each level scene was opened since the process started; kept in memory only,
/// so every process starts at 0. Main thread only.
class current_session {
  public:
    /// The process's instance, created on first use.
    static current_session& Instance();

    /// Times the 6-, 12- and 20-card level scenes started in this process; a level's row of
    /// `levels` names its counter.
    std::int32_t Cards6SceneOpenedCount = 0;
    std::int32_t Cards12SceneOpenedCount = 0;
    std::int32_t Cards20SceneOpenedCount = 0;

    /// Each adds 1 to its counter, which stays at the largest 32-bit value once there.
    void Cards6SceneOpenedCountOpened();
    void Cards12SceneOpenedCountOpened();
    void Cards20SceneOpenedCountOpened();
    /// Adds 1 to `counter`, a level's counter as its row of `levels` names it, staying at the
    /// largest 32-bit value once there.
    void SceneOpened(std::int32_t current_session::*counter);

    /// The sum of the counters of every level's row (at most the largest 32-bit value).
    std::int32_t CardsSceneOpenedCount() const;
};
