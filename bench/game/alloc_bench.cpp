// Heap allocations a frame in the real scenes, counted for every allocation of the process:
// malloc, calloc and realloc are interposed (allocation_sources.cpp), so what SQLite, SDL and the
// standard library allocate counts as much as `new`. A steady frame, a flip, a burst and the win
// show should allocate nothing; each phase prints its allocations per frame, the part made by
// SQLite and by SDL's software renderer, its worst single frame, and the game's own call sites.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "allocation_sources.hpp"
#include "bare_sdl_loop.hpp"
#include "engine/core/log.hpp"
#include "engine/platform/app_services.hpp"
#include "engine/platform/preferences.hpp"
#include "engine/platform/web_request.hpp"
#include "engine/render/resources.hpp"
#include "game/card.hpp"
#include "game/main_cards.hpp"
#include "scenes/registry.hpp"

namespace {

namespace fs = std::filesystem;

namespace alloc = bench::allocations;

/// Steps `frames` drawn frames and prints the allocations they made, per frame. A frame that
/// ends with a scene load (the win show's new deal) builds a whole scene, which allocates by
/// nature: its allocations are printed apart and the frame is left out of the figure.
void measure(bench::headless_world& w, const char* phase, int frames,
             const std::function<void(int)>& each_frame = {}) {
    alloc::counts in_frames;
    std::vector<alloc::site> sites;
    long long in_loads = 0;
    long long worst = 0;
    int worst_at = 0;
    int counted = 0;
    int loads = 0;
    for (int i = 0; i < frames; ++i) {
        const std::uint64_t loads_before = w.world->scene_load_count();
        const alloc::counts before = alloc::traced();
        alloc::set_tracing(true);
        if (each_frame) {
            each_frame(i);
        }
        w.frame();
        alloc::set_tracing(false);
        const alloc::counts made = alloc::traced() - before;
        const long long total = made[alloc::game_code] + made[alloc::sqlite] + made[alloc::driver];
        if (w.world->scene_load_count() != loads_before) {
            in_loads += total;
            ++loads;
            alloc::take_sites();  // a new scene's building is not a frame's work
        } else {
            for (int s = 0; s < alloc::source_count; ++s) {
                in_frames.by[s] += made.by[s];
            }
            if (total > worst) {
                worst = total;
                worst_at = i;
            }
            alloc::merge_sites(sites, alloc::take_sites());
            ++counted;
        }
    }
    const long long all =
        in_frames[alloc::game_code] + in_frames[alloc::sqlite] + in_frames[alloc::driver];
    const double per_frame =
        counted > 0 ? static_cast<double>(all) / static_cast<double>(counted) : 0.0;
    std::printf(
        "figure: %-44s %8.2f allocations a frame (target 0), %lld in %d frames (game %lld, "
        "SQLite %lld, SDL %lld); worst frame %lld (frame %d of the phase)\n",
        phase, per_frame, all, counted, in_frames[alloc::game_code], in_frames[alloc::sqlite],
        in_frames[alloc::driver], worst, worst_at);
    if (loads > 0) {
        std::printf("        %-44s %8lld allocations in %d scene load(s), not counted above\n", "",
                    in_loads, loads);
    }
    alloc::print_sites(stdout, sites);
}

main_cards& board(bench::headless_world& w) {
    return *w.world->scene_root().find("main_cards")->get_component<main_cards>();
}

void click(card* c) {
    c->owner().get_component<card>()->on_click();
}

}  // namespace

int main() {
    alloc::init();
    engine::resources::set_data_path(MEMORY_SOURCE_ASSETS);
    engine::set_log_to_stderr(false);
    engine::set_language_override("en");
    engine::set_probe_url("http://127.0.0.1:9/");
    engine::init_web_requests();
    const fs::path scratch =
        fs::temp_directory_path() / ("alloc_bench_" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    engine::preferences::set_path(scratch / "prefs.sqlite3");
    scenes::register_all();
    {
        bench::headless_world menu(1280, 720, "start_scene");
        menu.frames(120);
        measure(menu, "start_scene, idle", 300);
    }
    for (const char* level : {"6_cards", "12_cards", "20_cards"}) {
        bench::headless_world w(1280, 720, level);
        w.frames(240);  // dealt after 1.5 s, every texture uploaded and baked
        measure(w, (std::string(level) + ", resting").c_str(), 300);
    }
    {
        // A first launch: every attempt in the easy level is a match, with its burst.
        fs::remove(scratch / "prefs.sqlite3");
        engine::preferences::close_instance();
        engine::preferences::set_path(scratch / "prefs.sqlite3");
        bench::headless_world w(1280, 720, "6_cards");
        w.frames(240);
        auto cards = board(w)._cards;
        const auto click_pair = [&](std::size_t first) {
            if (first + 1 < cards.size()) {
                click(cards[first]);
                click(cards[first + 1]);
            }
        };
        measure(w, "6_cards, two matches and their bursts", 240, [&](int frame) {
            if (frame == 0 || frame == 120) {
                click_pair(static_cast<std::size_t>(frame / 60));
            }
        });
        measure(w, "6_cards, the last match and the win show", 360, [&](int frame) {
            if (frame == 0) {
                click_pair(4);
            }
        });
    }
    {
        bench::headless_world w(1280, 720, "20_cards");
        w.frames(240);
        // Two cards of different pairs, so that every attempt misses and both turn back.
        auto& cards = board(w)._cards;
        card* first = cards.front();
        card* other = *std::find_if(cards.begin(), cards.end(),
                                    [&](card* c) { return c->CardTag != first->CardTag; });
        measure(w, "20_cards, flips that miss and turn back", 600, [&](int frame) {
            if (frame % 150 == 0) {
                click(first);
                click(other);
            }
        });
    }
    engine::shutdown_web_requests();
    engine::preferences::close_instance();
    fs::remove_all(scratch);
    return 0;
}
