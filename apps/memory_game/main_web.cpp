// The game in a web page: the same start as on the desktop (options, scenes, settings), then
// the browser drives the frames. main() returns once the start-up's later steps are queued; the
// world and the back-end live as long as the page, which is why they are not main()'s locals.

#include <emscripten.h>

#include <cstdio>
#include <memory>
#include <string>

#include "apps/memory_game/options.hpp"
#include "apps/memory_game/page_bridge.hpp"
#include "apps/memory_game/service_options.hpp"
#include "engine/audio/audio.hpp"
#include "engine/core/log.hpp"
#include "engine/core/random.hpp"
#include "engine/core/world.hpp"
#include "engine/platform/app_services.hpp"
#include "engine/platform/preferences.hpp"
#include "engine/platform/web_request.hpp"
#include "engine/render/app_runner.hpp"
#include "engine/render/sdl_backend.hpp"
#include "frontend/sound_switch.hpp"
#include "scenes/registry.hpp"

#if MEMORY_STUDIO
// A studio's scene may ask for a window of its own size (the icon preview, captured pixel for
// pixel): the canvas is held at that size in the middle of the page, and 0 × 0 gives it the
// whole page again. SDL follows the canvas's size at the page's next resize event.
EM_JS(void, page_hold_canvas, (int width, int height), {
    var canvas = Module["canvas"];
    var ratio = window.devicePixelRatio || 1;
    if (width > 0 && height > 0) {
        canvas.style.width = (width / ratio) + "px";
        canvas.style.height = (height / ratio) + "px";
        canvas.style.left = "calc(50% - " + (width / ratio / 2) + "px)";
        canvas.style.top = "calc(50% - " + (height / ratio / 2) + "px)";
    } else {
        canvas.style.width = canvas.style.height = canvas.style.left = canvas.style.top = "";
    }
    window.dispatchEvent(new Event("resize"));
});
#endif

namespace {

constexpr const char* first_scene = "start_scene";
// Where the data package is mounted: where the desktop installs the data beside the program.
constexpr const char* data_path = "/share/memory-game";

struct running_game {
    std::unique_ptr<engine::sdl_backend> backend;
    std::unique_ptr<engine::world> world;
    std::string first_scene;
};

running_game& game() {
    static running_game instance;
    return instance;
}

void apply_settings(const app::options& o) {
    engine::set_data_path(data_path);
    app::apply_service_options(o);
}

// A start-up step that fails after main() has returned ends the program as main() would have:
// the page hears its status.
void stop_starting(int status) {
    app::page_closed();
    emscripten_force_exit(status);
}

void load_first_scene(void*) {
    running_game& g = game();
    g.world = std::make_unique<engine::world>();
    engine::world& w = *g.world;
    engine::sdl_backend& backend = *g.backend;
    w.set_screen_size(backend.width(), backend.height());
    backend.on_background = [&w](bool background) {
        w.set_time_scale(background ? 0.0f : 1.0f);
        engine::audio::set_paused(background);
        // The page marks it: a line on the console at every start would only be noise.
        app::page_paused(background);
    };
#if MEMORY_STUDIO
    engine::set_window_size_handler([](int width, int height) { page_hold_canvas(width, height); });
#else
    engine::set_window_size_handler(
        [&w, &backend](int width, int height) { backend.resize(w, width, height); });
#endif
    w.set_app_action_handler([](engine::input_action a) {
        if (a == engine::input_action::toggle_sound) {
            sound_switch::toggle();
        }
    });
    sound_switch::apply_stored();
    if (!w.load_scene_now(g.first_scene)) {
        stop_starting(1);
        return;
    }
    app::page_started(w, backend);
    engine::run_window_loop(w, backend);
}

// The store is opened in a task of its own: the first scene reads it at once.
void open_store(void*) {
    engine::preferences::instance();
    emscripten_async_call(load_first_scene, nullptr, 0);
}

// The start-up is three of the browser's tasks instead of one (the window and its renderer, the
// store, the first scene): on a phone's CPU each is long, and between them the page paints and
// takes input.
int start(const app::options& o) {
    scenes::register_all();
#if MEMORY_STUDIO
    // The studios' page holds the authoring forms too, and starts at the one its page names.
    scenes::register_tool_scenes();
#endif
    if (!o.scene.empty()) {
        if (auto known = app::check_scene(o.scene, engine::scene_names()); !known) {
            engine::log_error(known.error());
            return 2;
        }
    }
    apply_settings(o);
    engine::init_web_requests();

    engine::backend_options bo;
    // The canvas takes the page's size; a size the page's style never has tells SDL so.
    bo.width = 1;
    bo.height = 1;
    bo.title = "Memory";
#if MEMORY_STUDIO
    // SDL gives the page the window's title: each studio keeps its own name.
    bo.title = o.scene == "GameIconGenerator" ? "Memory icon studio" : "Memory reskin studio";
#endif
    std::string error;
    running_game& g = game();
    g.backend = engine::sdl_backend::create(bo, error);
    if (!g.backend) {
        engine::log_error(error);
        return 1;
    }
    g.first_scene = o.scene.empty() ? std::string(first_scene) : o.scene;
    emscripten_async_call(open_store, nullptr, 0);
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    app::page_opened();
    const auto parsed = app::parse_options(argc, argv);
    int status = 2;
    if (!parsed) {
        engine::log_error(parsed.error());
    } else if (parsed->headless) {
        engine::log_error("memory-game: the page has no scripted mode; its tests read the dump");
    } else {
        status = start(*parsed);
    }
    if (status != 0) {
        app::page_closed();
    }
    return status;
}
