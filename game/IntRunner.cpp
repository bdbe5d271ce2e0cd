#include "game/IntRunner.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/world.hpp"

namespace {

float frame_dt() {
    const engine::world* w = engine::world::current();
    return w != nullptr ? w->delta_time() : 0.0f;
}

}  // namespace

engine::routine IntRunner::Run(float duration, std::int32_t a_from, std::int32_t a_to,
                               std::function<void(std::int32_t)> cb) {
    std::int32_t from = a_from;
    std::int32_t to = a_to;
    bool reverse = false;
    if (a_from > a_to) {
        from = a_to;
        to = a_from;
        reverse = true;
    }
    // The span is taken in 64 bits: between the ends of the 32-bit range it does not fit in 32.
    const std::int64_t span = std::int64_t{to} - from;
    float passed = 0.0f;
    std::int32_t last_progress = 0;
    do {
        passed = duration > 0.0f ? std::min(1.0f, passed + frame_dt() / duration) : 1.0f;
        const float con_passed = reverse ? 1.0f - passed : passed;
        // Single precision as the count is specified; a large span rounds in float, so the
        // step is kept inside the range, which also makes the last value exactly the end.
        const float step = std::ceil(con_passed * static_cast<float>(span));
        const std::int64_t offset =
            std::clamp<std::int64_t>(static_cast<std::int64_t>(step), 0, span);
        const auto progress = static_cast<std::int32_t>(from + offset);
        if (progress != last_progress) {
            last_progress = progress;
            cb(progress);
        }
        co_await engine::next_frame();
    } while (passed < 1.0f);
}
