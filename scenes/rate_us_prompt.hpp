#pragma once

namespace engine {
class object;
}

namespace scenes {

/// Builds the rate-us prompt under `parent`: the object "rate_us" with its own canvas (one unit
/// per window pixel, drawn above the scene), the `rate_us` component, a dimmed backdrop that
/// takes presses outside the panel, and the panel "bg" (400 × 760 units, assets/rate_us.png)
/// with its localized caption and the rate, later and never buttons. The prompt starts hidden
/// unless a caller opens it while the scene wakes. Returns the object that carries `rate_us`.
engine::object& build_rate_us_prompt(engine::object& parent);

}  // namespace scenes
