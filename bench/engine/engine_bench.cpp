// Frame cost of a scene of 20 resting cards against a bare SDL loop drawing the same quads,
// the cost of resuming a routine, and heap allocations in a steady frame.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <unordered_map>

#include "bare_sdl_loop.hpp"
#include "engine/core/log.hpp"
#include "engine/render/resources.hpp"
#include "engine/render/sdl_backend.hpp"
#include "engine/render/sprite_renderer.hpp"
#include "engine/render/texture.hpp"
#include "game/card.hpp"
#include "scenes/card_template.hpp"

// Every heap allocation of the process is counted, to show that a steady frame makes none.
static std::atomic<long long> g_allocations{0};
// The count uses relaxed order because only its total is read and it orders no other memory. A
// request for zero bytes is raised to one, since malloc(0) may return null, which would be taken
// here for exhaustion and thrown as bad_alloc.
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
// Memory comes from malloc in the operator above, so both forms of delete must hand it back
// through free.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

constexpr int screen_w = 1280;
constexpr int screen_h = 720;
constexpr float frame_dt = 1.0f / 60.0f;

void build_twenty_cards(engine::world&, engine::object& root) {
    auto& bg = root.add_child("background");
    auto& r = bg.add_component<engine::sprite_renderer>(
        engine::resources::load_sprite("game_backround.png"), -100);
    r.size = engine::vec2{2048.0f, 1000.0f};
    auto pictures = engine::resources::load_all_sprites("cards_front");
    auto& board = root.add_child("board");
    for (int i = 0; i < 20; ++i) {
        // Five columns 400 apart and four rows 220 apart: card 7 is in column 2 of row 1, so x =
        // -800 + 800 = 0 and y = 330 - 220 = 110.
        const float x = -800.0f + 400.0f * static_cast<float>(i % 5);
        const int row = i / 5;
        const float y = 330.0f - 220.0f * static_cast<float>(row);
        auto& holder = scenes::build_card_holder(board, "card_" + std::to_string(i), {x, y}, 0.8f);
        auto* c = holder.find_child("card_ui")->get_component<card>();
        if (!pictures.empty()) {
            // Halving the index gives neighbours the same picture, so cards 6 and 7 both take
            // picture 3. The modulo wraps round when fewer than ten pictures were loaded, and the
            // check above keeps it from dividing by zero.
            c->ChangeSprite(pictures[static_cast<std::size_t>(i / 2) % pictures.size()]);
        }
    }
}

/// The 20 resting cards, warm: uploads, scaled copies and vectors at capacity.
struct bench_world : bench::headless_world {
    // The scene is loaded by name, so main has to register it before any benchmark builds this
    // world.
    bench_world() : headless_world(screen_w, screen_h, "bench_20_cards") { frames(10); }
};

void BM_twenty_cards_logic(benchmark::State& state) {
    bench_world b;
    for (auto _ : state) {
        b.world->step(frame_dt, nullptr);
    }
}
BENCHMARK(BM_twenty_cards_logic)->Unit(benchmark::kMicrosecond);

void BM_twenty_cards_logic_and_drawing(benchmark::State& state) {
    bench_world b;
    for (auto _ : state) {
        b.frame();
    }
}
BENCHMARK(BM_twenty_cards_logic_and_drawing)->Unit(benchmark::kMicrosecond);

void BM_bare_sdl_loop_same_quads(benchmark::State& state) {
    bench_world b;
    // The frame is recorded and the loop built before timing starts, so the iterations measure
    // drawing alone, on the quads the engine itself produced.
    const bench::recorded_frame rec = bench::record_frame(*b.world, screen_w, screen_h);
    bench::bare_sdl_loop loop(screen_w, screen_h, rec.pictures);
    for (auto _ : state) {
        loop.draw(rec.quads);
    }
    state.counters["quads"] = static_cast<double>(rec.quads.size());
}
BENCHMARK(BM_bare_sdl_loop_same_quads)->Unit(benchmark::kMicrosecond);

void BM_heap_allocations_per_steady_frame(benchmark::State& state) {
    bench_world b;
    long long frames = 0;
    // Read after the world is built and warmed, so that building the scene does not count towards
    // the frames.
    const long long before = g_allocations.load();
    for (auto _ : state) {
        b.frame();
        ++frames;
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(g_allocations.load() - before) / static_cast<double>(frames);
}
BENCHMARK(BM_heap_allocations_per_steady_frame)->Unit(benchmark::kMicrosecond);

struct ticker : engine::component {
    // Never finishes: each pass suspends until the next frame, so every started routine stays
    // waiting and gives each world step one more resumption to do.
    engine::routine tick() {
        for (;;) {
            co_await engine::next_frame();
        }
    }
};

void BM_routine_resume(benchmark::State& state) {
    const int routines = 1000;
    engine::world w;
    w.load_scene_now("bench_tickers");
    auto* t = w.scene_root().find("tickers")->get_component<ticker>();
    for (int i = 0; i < routines; ++i) {
        t->start_routine(t->tick());
    }
    for (auto _ : state) {
        w.step(frame_dt, nullptr);
    }
    // One step counts as 1000 items, so the reported rate is routines resumed per second rather
    // than steps.
    state.SetItemsProcessed(state.iterations() * routines);
}
BENCHMARK(BM_routine_resume)->Unit(benchmark::kMicrosecond);

/// Keeps each benchmark's real time per iteration to print the ratios at the end.
class ratio_reporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> times;  // microseconds
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            // The adjusted time is in the unit the benchmark was registered with. The ratios in
            // main rely on all of them using microseconds. A later run of the same name replaces
            // the earlier one.
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    engine::resources::set_data_path(MEMORY_SOURCE_ASSETS);
    engine::set_log_to_stderr(false);
    engine::register_scene("bench_20_cards", build_twenty_cards);
    engine::register_scene("bench_tickers", [](engine::world&, engine::object& root) {
        root.add_child("tickers").add_component<ticker>();
    });
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.times;
    // A benchmark left out by a command-line filter has no entry and yields 0.0, which makes the
    // checks below skip its line and avoids a division by zero.
    auto get = [&](const char* name) {
        auto it = t.find(name);
        return it == t.end() ? 0.0 : it->second;
    };
    const double bare = get("BM_bare_sdl_loop_same_quads");
    const double drawn = get("BM_twenty_cards_logic_and_drawing");
    const double logic = get("BM_twenty_cards_logic");
    if (bare > 0.0 && drawn > 0.0) {
        std::printf(
            "ratio: 20 resting cards, logic + drawing / bare SDL loop = %.3f (target <= 1.15)\n",
            drawn / bare);
    }
    if (logic > 0.0) {
        std::printf("figure: 20 resting cards, logic alone = %.1f us a frame (about 20 us here)\n",
                    logic);
    }
    const double resume = get("BM_routine_resume");
    if (resume > 0.0) {
        // The time is microseconds for a step of 1000 routines: dividing by 1000 gives one
        // routine, multiplying by 1000 turns it into nanoseconds. A step of 25 us therefore prints
        // 25.0 ns.
        std::printf("figure: resuming a waiting routine = %.1f ns\n", resume * 1000.0 / 1000.0);
    }
    benchmark::Shutdown();
    return 0;
}
