// Heap allocations a frame in the real scenes, counted for every allocation of the process:
// malloc, calloc and realloc are interposed here, so what SQLite, SDL and the standard library
// allocate counts as much as `new`. A steady frame, a flip, a burst and the win show should
// allocate nothing; each phase prints its allocations per frame.

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "bare_sdl_loop.hpp"
#include "engine/core/log.hpp"
#include "engine/platform/app_services.hpp"
#include "engine/platform/preferences.hpp"
#include "engine/platform/web_request.hpp"
#include "engine/render/resources.hpp"
#include "game/card.hpp"
#include "game/main_cards.hpp"
#include "scenes/registry.hpp"

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
}

namespace {
std::atomic<long long> g_allocations{0};
}

extern "C" void* malloc(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t n, std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}

namespace {

namespace fs = std::filesystem;

/// Steps `frames` drawn frames and prints the allocations they made, per frame.
void measure(bench::headless_world& w, const char* phase, int frames,
             const std::function<void(int)>& each_frame = {}) {
    const long long before = g_allocations.load();
    for (int i = 0; i < frames; ++i) {
        if (each_frame) {
            each_frame(i);
        }
        w.frame();
    }
    const double per_frame =
        static_cast<double>(g_allocations.load() - before) / static_cast<double>(frames);
    std::printf("figure: %-44s %8.2f allocations a frame (target 0)\n", phase, per_frame);
}

main_cards& board(bench::headless_world& w) {
    return *w.world->scene_root().find("main_cards")->get_component<main_cards>();
}

void click(card* c) {
    c->owner().get_component<card>()->on_click();
}

}  // namespace

int main() {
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
        measure(w, "6_cards, a match, its burst and the win show", 600, [&](int frame) {
            if (frame == 0 || frame == 120 || frame == 240) {
                const auto pair = static_cast<std::size_t>(frame / 60);
                if (pair + 1 < cards.size()) {
                    click(cards[pair]);
                    click(cards[pair + 1]);
                }
            }
        });
    }
    {
        bench::headless_world w(1280, 720, "20_cards");
        w.frames(240);
        measure(w, "20_cards, flips that miss and turn back", 600, [&](int frame) {
            auto& cards = board(w)._cards;
            if (frame % 150 == 0 && cards.size() >= 2) {
                click(cards[0]);
                click(cards[1]);
            }
        });
    }
    engine::shutdown_web_requests();
    engine::preferences::close_instance();
    fs::remove_all(scratch);
    return 0;
}
