// The game: starts at its menu in a window, or runs a script headless.

#include <cstdio>
#include <filesystem>
#include <string>

#include "apps/memory_game/options.hpp"
#include "engine/audio/audio.hpp"
#include "engine/core/log.hpp"
#include "engine/core/random.hpp"
#include "engine/core/world.hpp"
#include "engine/render/app_runner.hpp"
#include "engine/render/resources.hpp"
#include "engine/render/sdl_backend.hpp"
#include "scenes/registry.hpp"

namespace {

/// The assets beside an installed program, else the source tree's.
std::filesystem::path default_data_path() {
    const auto base = engine::program_base_path();
    if (!base.empty()) {
        const auto installed = (base / ".." / "share" / "memory-game").lexically_normal();
        std::error_code ec;
        if (std::filesystem::exists(installed / "Resources", ec)) {
            return installed;
        }
    }
    return MEMORY_SOURCE_ASSETS;
}

int run_window(const app::options& o) {
    engine::backend_options bo;
    bo.width = o.window_w;
    bo.height = o.window_h;
    bo.fullscreen = o.fullscreen;
    bo.title = "Memory";
    std::string error;
    auto backend = engine::sdl_backend::create(bo, error);
    if (!backend) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    engine::audio::open_device();
    int status = 0;
    {
        engine::world w;
        backend->on_background = [&w](bool background) {
            w.set_time_scale(background ? 0.0f : 1.0f);
            engine::audio::set_paused(background);
        };
        const std::string first = o.scene.empty() ? "dev_cards" : o.scene;
        if (!w.load_scene_now(first)) {
            status = 1;
        } else {
            engine::run_window_loop(w, *backend);
        }
    }
    engine::resources::clear_cache();
    engine::audio::close_device();
    backend.reset();
    engine::shutdown_platform();
    return status;
}

}  // namespace

int main(int argc, char* argv[]) {
    std::string error;
    auto parsed = app::parse_options(argc, argv, error);
    if (!parsed) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    const app::options& o = *parsed;
    if (o.help) {
        std::fputs(app::usage_text().c_str(), stdout);
        return 0;
    }
    engine::resources::set_data_path(o.data_path.empty() ? default_data_path()
                                                         : std::filesystem::path(o.data_path));
    if (o.seed) {
        engine::rng().seed(*o.seed);
    }
    scenes::register_all();
    if (!o.headless && !engine::display_available()) {
        std::fprintf(
            stderr,
            "No display found: run the game under a virtual one with 'xvfb-run ./run.sh'.\n");
        return 1;
    }
    return run_window(o);
}
