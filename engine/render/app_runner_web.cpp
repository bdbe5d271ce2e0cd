// The web's back-end of the app runner: the browser drives the frames (one per animation
// frame, paused with the tab), so the loop is a callback that returns, never one that blocks.

#include <SDL.h>
#include <SDL_ttf.h>
#include <emscripten.h>

#include <utility>

#include "engine/platform/app_services.hpp"
#include "engine/render/app_runner.hpp"
#include "engine/render/app_runner_web.hpp"

namespace engine {
namespace {

// A frame this much later than the one before means the browser held the page (a hidden
// tab, a phone's browser in the background): that time did not pass in the game.
constexpr double held_gap = 1.0;  // seconds

struct web_loop {
    world* w = nullptr;
    sdl_backend* backend = nullptr;
    Uint64 last = 0;
    std::function<void()> after_frame;
    std::function<bool()> on_quit;
    std::function<void()> on_end;
};

web_loop& loop() {
    static web_loop instance;
    return instance;
}

void step_frame(void*) {
    web_loop& l = loop();
    const bool open = l.backend->poll_events(*l.w);
    if (open && quit_requested() && l.on_quit && l.on_quit()) {
        clear_quit_request();
    }
    if (!open || quit_requested()) {
        emscripten_cancel_main_loop();
        if (l.after_frame) {
            l.after_frame();
        }
        if (l.on_end) {
            l.on_end();
        }
        return;
    }
    const Uint64 now = SDL_GetPerformanceCounter();
    double dt =
        static_cast<double>(now - l.last) / static_cast<double>(SDL_GetPerformanceFrequency());
    l.last = now;
    if (dt > held_gap) {
        dt = 0.0;
    }
    l.w->step(static_cast<float>(dt), l.backend);
    if (l.after_frame) {
        l.after_frame();
    }
}

}  // namespace

bool display_available() {
    return true;  // the page's canvas
}

void set_after_web_frame(std::function<void()> callback) {
    loop().after_frame = std::move(callback);
}

void set_web_quit_handler(std::function<bool()> handler) {
    loop().on_quit = std::move(handler);
}

void set_web_end_handler(std::function<void()> handler) {
    loop().on_end = std::move(handler);
}

void run_window_loop(world& w, sdl_backend& backend) {
    web_loop& l = loop();
    l.w = &w;
    l.backend = &backend;
    l.last = SDL_GetPerformanceCounter();
    // Hands the frames to the browser's animation frames and returns at once: the world and the
    // back-end must outlive the call (a loop that "never returns" would unwind the caller's
    // frame, running its destructors).
    emscripten_set_main_loop_arg(step_frame, nullptr, 0, 0);
}

void shutdown_platform() {
    if (TTF_WasInit() != 0) {
        TTF_Quit();
    }
    SDL_Quit();
}

}  // namespace engine
