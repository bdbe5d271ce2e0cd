#pragma once

#include "engine/core/component.hpp"

/// The hidden test scene's component: its one button forces open the rate-us dialog that sits
/// under its own object as the child "rate_us", whatever the pacing rules say.
class ui_tests_main : public engine::component {
  public:
    /// Opens the child "rate_us" by force, with a callback that does nothing.
    void RateUs();

    void start() override {}
    void update() override {}
};
