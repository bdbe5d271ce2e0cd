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
// glibc's own allocator entry points, which the counting wrappers below forward to.
void* __libc_malloc(std::size_t);               // NOLINT(bugprone-reserved-identifier)
void* __libc_calloc(std::size_t, std::size_t);  // NOLINT(bugprone-reserved-identifier)
void* __libc_realloc(void*, std::size_t);       // NOLINT(bugprone-reserved-identifier)
}

namespace {
std::atomic<long long> g_allocations{0};
// While a phase is measured, each allocation passes through this function: a debugger
// breakpoint on it (`gdb -ex 'break alloc_bench_allocation_seen'`) shows who allocates.
std::atomic<bool> g_measuring{false};
}  // namespace

extern "C" __attribute__((noinline)) void alloc_bench_allocation_seen() {
    asm volatile("");
}

namespace {
void count_allocation() {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (g_measuring.load(std::memory_order_relaxed)) {
        alloc_bench_allocation_seen();
    }
}
}  // namespace

extern "C" void* malloc(std::size_t size) {
    count_allocation();
    return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t n, std::size_t size) {
    count_allocation();
    return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, std::size_t size) {
    count_allocation();
    return __libc_realloc(p, size);
}

namespace {

namespace fs = std::filesystem;

/// Steps `frames` drawn frames and prints the allocations they made, per frame. A frame that
/// ends with a scene load (the win show's new deal) builds a whole scene, which allocates by
/// nature: its allocations are printed apart and the frame is left out of the figure.
void measure(bench::headless_world& w, const char* phase, int frames,
             const std::function<void(int)>& each_frame = {}) {
    long long in_frames = 0;
    long long in_loads = 0;
    int counted = 0;
    int loads = 0;
    for (int i = 0; i < frames; ++i) {
        const std::uint64_t loads_before = w.world->scene_load_count();
        const long long before = g_allocations.load();
        g_measuring = true;
        if (each_frame) {
            each_frame(i);
        }
        w.frame();
        g_measuring = false;
        const long long made = g_allocations.load() - before;
        if (w.world->scene_load_count() != loads_before) {
            in_loads += made;
            ++loads;
        } else {
            in_frames += made;
            ++counted;
        }
    }
    const double per_frame =
        counted > 0 ? static_cast<double>(in_frames) / static_cast<double>(counted) : 0.0;
    std::printf("figure: %-44s %8.2f allocations a frame (target 0), %lld in %d frames\n", phase,
                per_frame, in_frames, counted);
    if (loads > 0) {
        std::printf("        %-44s %8lld allocations in %d scene load(s), not counted above\n", "",
                    in_loads, loads);
    }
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
