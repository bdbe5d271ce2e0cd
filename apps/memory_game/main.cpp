// The game: starts at its menu in a window, or runs a script headless.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "apps/memory_game/options.hpp"
#include "apps/memory_game/script_runner.hpp"
#include "apps/memory_game/service_options.hpp"
#include "apps/source_assets.hpp"
#include "engine/audio/audio.hpp"
#include "engine/core/log.hpp"
#include "engine/core/random.hpp"
#include "engine/core/world.hpp"
#include "engine/platform/app_services.hpp"
#include "engine/platform/preferences.hpp"
#include "engine/platform/web_request.hpp"
#include "engine/render/app_runner.hpp"
#include "engine/render/resources.hpp"
#include "engine/render/sdl_backend.hpp"
#include "frontend/sound_switch.hpp"
#include "localization/localization.hpp"
#include "reskin/runtime/RunTimeReskinData.hpp"
#include "scenes/registry.hpp"

namespace {

constexpr const char* first_scene = "start_scene";

/// The assets installed beside the program, else the source tree's.
std::filesystem::path default_data_path() {
    const auto base = engine::program_base_path();
    if (!base.empty()) {
        auto installed = (base / ".." / "share" / "memory-game").lexically_normal();
        std::error_code ec;
        if (std::filesystem::exists(installed / "Resources", ec)) {
            return installed;
        }
    }
    return app::source_assets_path();
}

void apply_settings(const app::options& o) {
    engine::set_data_path(o.data_path.empty() ? default_data_path()
                                              : std::filesystem::path(o.data_path));
    if (!o.prefs_file.empty()) {
        engine::preferences::set_path(o.prefs_file);
    }
    app::apply_service_options(o);
}

/// Runs the game on a back-end; the world and everything in it is gone when this returns.
int play(const app::options& o, engine::sdl_backend& backend) {
    engine::world w;
    w.set_screen_size(backend.width(), backend.height());
    backend.on_background = [&w](bool background) {
        w.set_time_scale(background ? 0.0f : 1.0f);
        engine::audio::set_paused(background);
        engine::log_info(background ? "Paused: the window is hidden, minimised or not focused"
                                    : "Resumed");
    };
    engine::set_window_size_handler(
        [&w, &backend](int width, int height) { backend.resize(w, width, height); });
    w.set_app_action_handler([&backend](engine::input_action a) {
        if (a == engine::input_action::toggle_sound) {
            sound_switch::toggle();
        } else if (a == engine::input_action::toggle_fullscreen) {
            backend.toggle_fullscreen();
        }
    });
    sound_switch::apply_stored();
    int status = 0;
    const std::string scene = o.scene.empty() ? std::string(first_scene) : o.scene;
    if (!w.load_scene_now(scene)) {
        status = 1;
    } else if (o.headless) {
        std::ifstream script(o.script);
        if (!script) {
            engine::log_error("cannot read the script '" + o.script + "'");
            status = 1;
        } else {
            status = app::run_script(script, w, backend, o.dt, std::cout);
        }
    } else {
        engine::run_window_loop(w, backend);
    }
    // The handlers hold this world, which goes now.
    engine::set_window_size_handler(nullptr);
    backend.on_background = nullptr;
    return status;
}

/// Ends everything the game started, each exactly once and users before what they use: the
/// scenes are gone already (play() returned); then the slots' sprites, the singletons and
/// the worker threads; then the cached textures, fonts and sounds; then the mixer, the
/// renderer and the window; SDL last.
void shut_down(std::unique_ptr<engine::sdl_backend>& backend) {
    clear_reskin_slots();
    localization::clear_instance();
    engine::shutdown_web_requests();
    engine::preferences::close_instance();
    engine::resources::clear_cache();
    engine::audio::close_device();
    backend.reset();
    engine::shutdown_platform();
}

}  // namespace

int main(int argc, char* argv[]) {
    auto parsed = app::parse_options(argc, argv);
    if (!parsed) {
        std::fprintf(stderr, "%s\n", parsed.error().c_str());
        return 2;
    }
    const app::options& o = *parsed;
    if (o.help) {
        std::fputs(app::usage_text().c_str(), stdout);
        return 0;
    }
    // Registered here, once, so that an unknown --scene is refused before anything starts.
    scenes::register_all();
    result<void> usable;
    if (!o.scene.empty()) {
        usable = app::check_scene(o.scene, engine::scene_names());
    }
    if (usable && !o.data_path.empty()) {
        usable = app::check_data_path(o.data_path);
    }
    if (!usable) {
        std::fprintf(stderr, "%s\n", usable.error().c_str());
        return 2;
    }
    if (!o.headless && !engine::display_available()) {
        std::fprintf(stderr,
                     "memory-game: no display found; run it without a window with --headless "
                     "--script FILE, or under a virtual display with 'xvfb-run memory-game'\n");
        return 1;
    }
    apply_settings(o);
    engine::set_log_urls_instead(o.headless);
    // libcurl is loaded and initialised by the first web request (the probe, after the menu
    // shows), still on this thread and before any worker starts, so start-up never maps it.

    engine::backend_options bo;
    bo.width = o.window_w;
    bo.height = o.window_h;
    bo.fullscreen = o.fullscreen;
    bo.headless = o.headless;
    bo.title = "Memory";
    bo.icon = "GameIcon/memory-game.png";
    std::string error;
    auto backend = engine::sdl_backend::create(bo, error);
    int status = 1;
    if (!backend) {
        std::fprintf(stderr, "%s\n", error.c_str());
    } else {
        if (!o.headless) {
            // The menu shows first; the device takes a while to open on some systems.
            backend->after_first_present = [] { engine::audio::open_device(); };
        }
        status = play(o, *backend);
    }
    shut_down(backend);
    return status;
}
