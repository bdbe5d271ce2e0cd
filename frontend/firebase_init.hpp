#pragma once

#include "engine/core/component.hpp"

/// The start scene's boot object: once per process it survives scene loads and fills the empty
/// colour slots from the generated defaults. A later copy stays in its scene and does nothing.
class firebase_init : public engine::component {
  public:
    void awake() override;
    /// Fills the empty colour slots from the generated defaults.
    void updateReskinData();

    static bool is_started_once() { return _is_started_once; }
    /// Tests: stands for a new process.
    static void reset_started_once() { _is_started_once = false; }

  private:
    static inline bool _is_started_once = false;
};
