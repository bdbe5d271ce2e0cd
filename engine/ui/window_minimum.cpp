#include "engine/ui/window_minimum.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/world.hpp"
#include "engine/platform/app_services.hpp"

namespace engine {

void window_minimum::start() {
#ifdef __EMSCRIPTEN__
    // A page cannot grow the browser's window: it gives the form the whole page (0 × 0), however
    // large that is, also after a scene that held it smaller.
    request_window_size(0, 0);
    return;
#endif
    const world& w = get_world();
    const int want_w = static_cast<int>(std::lround(size.x));
    const int want_h = static_cast<int>(std::lround(size.y));
    if (w.screen_width() >= want_w && w.screen_height() >= want_h) {
        return;
    }
    request_window_size(std::max(w.screen_width(), want_w), std::max(w.screen_height(), want_h));
}

}  // namespace engine
