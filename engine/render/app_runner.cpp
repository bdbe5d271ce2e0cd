#include "engine/render/app_runner.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include "engine/platform/app_services.hpp"
#include "engine/render/resources.hpp"

namespace engine {

bool display_available() {
    const char* x = SDL_getenv("DISPLAY");
    const char* wl = SDL_getenv("WAYLAND_DISPLAY");
    return (x != nullptr && *x != '\0') || (wl != nullptr && *wl != '\0');
}

void run_window_loop(world& w, sdl_backend& backend) {
    // One step per display refresh at most: a frame that presented with vsync has waited for
    // it already; any other (nothing changed, or no vsync) sleeps out the rest of its budget,
    // waking early for input.
    constexpr double frame_budget = 1.0 / 60.0;  // seconds
    Uint64 last = SDL_GetPerformanceCounter();
    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    while (backend.poll_events(w) && !quit_requested()) {
        const Uint64 now = SDL_GetPerformanceCounter();
        const auto dt = static_cast<float>(static_cast<double>(now - last) / freq);
        last = now;
        w.step(dt, &backend);
        if (backend.presented() && backend.presents_with_vsync()) {
            continue;
        }
        const double spent = static_cast<double>(SDL_GetPerformanceCounter() - now) / freq;
        const int rest_ms = static_cast<int>((frame_budget - spent) * 1000.0);
        if (rest_ms > 0) {
            SDL_WaitEventTimeout(nullptr, rest_ms);
        }
    }
}

void shutdown_platform() {
    if (TTF_WasInit() != 0) {
        TTF_Quit();
    }
    SDL_Quit();
}

}  // namespace engine
