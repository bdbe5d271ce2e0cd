#pragma once

#include <cstdint>
#include <functional>

#include "engine/core/routine.hpp"

/// Counts an integer from one value to another over a time, for the score text.
class IntRunner {
  public:
    /// A routine that reports the values from `a_from` to `a_to` over `duration` seconds, one
    /// call of `cb` per frame in which the value changed, rounding towards the larger end of the
    /// range; the last value reported is exactly `a_to`. A value of 0 is reported only after
    /// another value was. Any two 32-bit values may be given; a duration of 0 or less ends the
    /// count in its first step.
    static engine::routine Run(float duration, std::int32_t a_from, std::int32_t a_to,
                               std::function<void(std::int32_t)> cb);
};
