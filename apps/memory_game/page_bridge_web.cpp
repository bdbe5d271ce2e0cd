#include <emscripten.h>

#include <memory>
#include <string>

#include "apps/memory_game/page_bridge.hpp"
#include "apps/memory_game/scene_dump.hpp"
#include "engine/audio/audio.hpp"
#include "engine/core/log.hpp"
#include "engine/platform/preferences.hpp"
#include "engine/render/app_runner_web.hpp"
#include "engine/render/resources.hpp"

// The page's JavaScript, called from the game.
EM_JS(void, console_line, (int error, const char* text),
      { (error ? console.error : console.log)(UTF8ToString(text)); });
EM_JS(void, write_storage, (), {
    if (Module["memoryGameSaveStorage"]) {
        Module["memoryGameSaveStorage"]();
    }
});
EM_JS(void, tell_first_frame, (), {
    if (Module["memoryGameFirstFrame"]) {
        Module["memoryGameFirstFrame"]();
    }
});
EM_JS(void, tell_scene, (const char* name), {
    if (Module["memoryGameScene"]) {
        Module["memoryGameScene"](UTF8ToString(name));
    }
});
EM_JS(void, tell_paused, (int paused), {
    if (Module["memoryGamePaused"]) {
        Module["memoryGamePaused"](!!paused);
    }
});
EM_JS(int, ask_to_leave, (), {
    if (Module["memoryGameLeave"]) {
        Module["memoryGameLeave"]();
        return 1;
    }
    return 0;
});
EM_JS(void, tell_waiting, (int waiting), {
    if (Module["memoryGameWaiting"]) {
        Module["memoryGameWaiting"](!!waiting);
    }
});
EM_JS(void, tell_ended, (), {
    if (Module["memoryGameEnded"]) {
        Module["memoryGameEnded"]();
    }
});

namespace app {
namespace {

struct page_state {
    engine::world* w = nullptr;
    std::unique_ptr<engine::log_capture> log;
    std::string dump;
    std::string scene;        // the scene the page was last told of
    bool later_here = false;  // the levels' data package has arrived
    bool waiting = false;     // a level waits for it, and the page says so
};

page_state& page() {
    static page_state instance;
    return instance;
}

// Error lines become the console's errors, so a page's test sees them as a user's tools do.
void pass_log_to_console() {
    page_state& p = page();
    if (!p.log) {
        return;
    }
    for (const engine::log_line& line : p.log->lines()) {
        console_line(line.level == engine::log_level::error ? 1 : 0, line.text.c_str());
    }
    p.log->clear();
}

// The levels' files come in a second package that the page fetches after the menu's first
// frame; its mark is written with its last file.
bool later_package_here() {
    page_state& p = page();
    if (!p.later_here) {
        p.later_here = engine::resources::read_bytes("web-later.ready").has_value();
    }
    return p.later_here;
}

// The menu needs only the first package; every other scene waits for the second.
bool scene_files_here(const std::string& name) {
    if (name == "start_scene" || later_package_here()) {
        return true;
    }
    page_state& p = page();
    if (!p.waiting) {
        p.waiting = true;
        tell_waiting(1);
    }
    return false;
}

// The page keeps its history in step with the scenes: a level is an entry of its own, so that
// the browser's back button returns to the menu.
void after_frame() {
    pass_log_to_console();
    page_state& p = page();
    if (p.waiting && later_package_here()) {
        p.waiting = false;
        tell_waiting(0);
    }
    if (p.w != nullptr && p.w->active_scene_name() != p.scene) {
        p.scene = p.w->active_scene_name();
        tell_scene(p.scene.c_str());
    }
}

}  // namespace

void page_opened() {
    page().log = std::make_unique<engine::log_capture>();
    engine::set_log_to_stderr(false);
    // The page keeps the preferences file in the browser's storage (web/pre.js).
    engine::preferences::set_saved_hook(write_storage);
}

void page_started(engine::world& w, engine::sdl_backend& backend) {
    page().w = &w;
    // Browsers start sound only from a tap, a click or a key: the page opens the device then.
    backend.after_first_present = [] { tell_first_frame(); };
    engine::set_after_web_frame(after_frame);
    w.set_scene_gate(scene_files_here);
    // Escape on the menu quits a program; a page stays, or leaves through its history.
    engine::set_web_quit_handler([] { return ask_to_leave() != 0; });
    engine::set_web_end_handler([] {
        page().w = nullptr;
        tell_ended();
    });
    after_frame();
}

void page_paused(bool paused) {
    tell_paused(paused ? 1 : 0);
}

engine::world* page_world() {
    return page().w;
}

void page_closed() {
    engine::set_after_web_frame(nullptr);
    page().w = nullptr;
    pass_log_to_console();
}

}  // namespace app

extern "C" {

/// The scripted mode's `dump` of the running scene: one line of JSON (the page's tests read
/// the scene through it). Valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* memory_game_dump() {
    app::page_state& p = app::page();
    p.dump = p.w != nullptr ? app::dump_state(*p.w) : std::string("null");
    return p.dump.c_str();
}

/// Called by the page before it reads the store that another tab of the game wrote: the
/// preferences let go of their file, and their next use opens it as that tab left it.
EMSCRIPTEN_KEEPALIVE void memory_game_close_store() {
    engine::preferences::close_instance();
}

/// Called by the page when the browser's back button left a level's history entry: the game
/// takes it as its back key.
EMSCRIPTEN_KEEPALIVE void memory_game_back() {
    app::page_state& p = app::page();
    if (p.w != nullptr) {
        p.w->input().queue_back_key();
    }
}

/// Called by the page on the first tap, click or key: the sound device opens then.
EMSCRIPTEN_KEEPALIVE void memory_game_open_audio() {
    engine::audio::open_device();
    app::pass_log_to_console();
}

}  // extern "C"
