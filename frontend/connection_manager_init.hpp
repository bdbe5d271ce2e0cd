#pragma once

#include "engine/core/component.hpp"

/// Sits in the start scene and starts the connectivity probe once per process: the first copy
/// keeps its object through scene loads and runs the probe on itself; a later copy (the start
/// scene loaded again) does nothing.
class connection_manager_init : public engine::component {
  public:
    void awake() override;

    /// True once a copy has started the probe in this process.
    static bool is_started_once() { return _is_started_once; }
    /// Tests: stands for a new process, so that the next copy starts a probe again.
    static void reset_started_once() { _is_started_once = false; }

  private:
    static inline bool _is_started_once = false;
};
