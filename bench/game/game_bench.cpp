// The 20-card level, headless at 1280 × 720: a frame in play against a bare SDL loop drawing
// the same quads; loading the level cold and warm against raw SDL_image decoding of the same
// pictures; SetScore latency against a raw 4 KB write + fsync on the same file system; and the
// peak memory of a process that plays the level to its win and its new deal.

#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bare_sdl_loop.hpp"
#include "engine/core/log.hpp"
#include "engine/platform/app_services.hpp"
#include "engine/platform/preferences.hpp"
#include "engine/platform/web_request.hpp"
#include "engine/render/resources.hpp"
#include "engine/render/sdl_backend.hpp"
#include "engine/render/texture.hpp"
#include "engine/testing/harness.hpp"
#include "engine/testing/program_runner.hpp"
#include "frontend/user_data.hpp"
#include "game/card.hpp"
#include "game/main_cards.hpp"
#include "scenes/registry.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int screen_w = 1280;
constexpr int screen_h = 720;
constexpr float frame_dt = 1.0f / 60.0f;

fs::path& scratch_folder() {
    static fs::path folder;
    return folder;
}

/// The 20-card level in play: dealt, one card face up, drawn every frame.
struct level_in_play : bench::headless_world {
    level_in_play() : headless_world(screen_w, screen_h, "20_cards") {
        frames(100);  // dealt after 1.5 s
        auto* board = world->scene_root().find("main_cards")->get_component<main_cards>();
        board->_cards[0]->owner().get_component<card>()->on_click();
        frames(60);  // the card rests face up; warm: uploads, scaled copies, text textures
    }
};

void BM_level_20_cards_frame_in_play(benchmark::State& state) {
    level_in_play level;
    for (auto _ : state) {
        level.frame();
    }
}
BENCHMARK(BM_level_20_cards_frame_in_play)->Unit(benchmark::kMicrosecond);

void BM_level_20_cards_logic_alone(benchmark::State& state) {
    level_in_play level;
    for (auto _ : state) {
        level.world->step(frame_dt, nullptr);
    }
}
BENCHMARK(BM_level_20_cards_logic_alone)->Unit(benchmark::kMicrosecond);

void BM_bare_sdl_loop_same_quads(benchmark::State& state) {
    level_in_play level;
    const bench::recorded_frame rec = bench::record_frame(*level.world, screen_w, screen_h);
    bench::bare_sdl_loop loop(screen_w, screen_h, rec.pictures);
    for (auto _ : state) {
        loop.draw(rec.quads);
    }
    state.counters["quads"] = static_cast<double>(rec.quads.size());
    state.counters["plain_rects"] = static_cast<double>(rec.plain_rects);
}
BENCHMARK(BM_bare_sdl_loop_same_quads)->Unit(benchmark::kMicrosecond);

void load_level(engine::world& w) {
    w.load_scene_now("20_cards");
}

void BM_load_20_cards_cold(benchmark::State& state) {
    engine::testing::harness h(screen_w, screen_h);
    for (auto _ : state) {
        state.PauseTiming();
        h.load("dev_empty");
        engine::resources::clear_cache();
        state.ResumeTiming();
        load_level(h.get_world());
    }
}
BENCHMARK(BM_load_20_cards_cold)->Unit(benchmark::kMillisecond);

void BM_load_20_cards_warm(benchmark::State& state) {
    engine::testing::harness h(screen_w, screen_h);
    load_level(h.get_world());
    for (auto _ : state) {
        state.PauseTiming();
        h.load("dev_empty");
        state.ResumeTiming();
        load_level(h.get_world());
    }
}
BENCHMARK(BM_load_20_cards_warm)->Unit(benchmark::kMillisecond);

/// Every picture file the level decodes when nothing is cached.
std::vector<fs::path> level_picture_files() {
    const fs::path assets = MEMORY_SOURCE_ASSETS;
    std::vector<fs::path> files = {assets / "game_backround.png", assets / "score.png",
                                   assets / "you_won.png", assets / "rate_us.png",
                                   assets / "foot_print.png"};
    for (const char* folder : {"Resources/card", "Resources/cards_front", "Resources/ui"}) {
        std::vector<fs::path> in_folder;
        for (const auto& entry : fs::directory_iterator(assets / folder)) {
            if (entry.path().extension() == ".png") {
                in_folder.push_back(entry.path());
            }
        }
        std::sort(in_folder.begin(), in_folder.end());
        files.insert(files.end(), in_folder.begin(), in_folder.end());
    }
    return files;
}

void BM_raw_sdl_image_decode_of_the_level_s_pictures(benchmark::State& state) {
    const auto files = level_picture_files();
    for (auto _ : state) {
        for (const auto& f : files) {
            SDL_Surface* s = IMG_Load(f.c_str());
            benchmark::DoNotOptimize(s);
            SDL_FreeSurface(s);
        }
    }
    state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(BM_raw_sdl_image_decode_of_the_level_s_pictures)->Unit(benchmark::kMillisecond);

struct percentiles {
    double median_us = 0.0;
    double p99_us = 0.0;
};

template <class F>
percentiles time_samples(int samples, F&& once) {
    std::vector<double> us;
    us.reserve(static_cast<std::size_t>(samples));
    for (int i = 0; i < samples; ++i) {
        const auto begin = std::chrono::steady_clock::now();
        once(i);
        const auto end = std::chrono::steady_clock::now();
        us.push_back(std::chrono::duration<double, std::micro>(end - begin).count());
    }
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)]};
}

constexpr int latency_samples = 400;
// Enough commits for SQLite's automatic checkpoint (at 1000 log pages) to have run.
constexpr int steady_warm_up_writes = 1500;
std::map<std::string, percentiles>& latencies() {
    static std::map<std::string, percentiles> m;
    return m;
}

/// SetScore on a fresh preferences file (its write-ahead log still growing: every commit
/// appends) and, with `steady` set, after enough writes that the log has been checkpointed and
/// is written over in place, as on a device that has been played on for a while.
void SetScore_latency(benchmark::State& state, bool steady) {
    const fs::path file = scratch_folder() / (steady ? "steady.sqlite3" : "fresh.sqlite3");
    engine::preferences::set_path(file);
    user_data& data = user_data::Instance();
    data.SetScore(user_data::CARDS_GAME::TWENTY, 0);
    if (steady) {
        for (int i = 0; i < steady_warm_up_writes; ++i) {
            data.SetScore(user_data::CARDS_GAME::TWENTY, i);
        }
    }
    percentiles p;
    for (auto _ : state) {
        p = time_samples(latency_samples,
                         [&data](int i) { data.SetScore(user_data::CARDS_GAME::TWENTY, i * 10); });
    }
    latencies()[steady ? "SetScore_steady" : "SetScore_fresh"] = p;
    state.counters["median_us"] = p.median_us;
    state.counters["p99_us"] = p.p99_us;
    engine::preferences::close_instance();
}

void BM_SetScore_latency_fresh_file(benchmark::State& state) {
    SetScore_latency(state, false);
}
BENCHMARK(BM_SetScore_latency_fresh_file)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SetScore_latency_steady(benchmark::State& state) {
    SetScore_latency(state, true);
}
BENCHMARK(BM_SetScore_latency_steady)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_raw_4k_write_and_fsync(benchmark::State& state) {
    const fs::path file = scratch_folder() / "raw_4k.bin";
    const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    std::vector<char> block(4096, 'x');
    percentiles p;
    for (auto _ : state) {
        p = time_samples(latency_samples, [&](int i) {
            block[0] = static_cast<char>(i);
            const ssize_t written = ::pwrite(fd, block.data(), block.size(), 0);
            benchmark::DoNotOptimize(written);
            ::fsync(fd);
        });
    }
    ::close(fd);
    latencies()["raw"] = p;
    state.counters["median_us"] = p.median_us;
    state.counters["p99_us"] = p.p99_us;
}
BENCHMARK(BM_raw_4k_write_and_fsync)->Iterations(1)->Unit(benchmark::kMillisecond);

/// Sessions of ten saves, as a player's evening goes: a fresh preferences file opened (its
/// integrity check and WAL set-up not timed), ten SetScore calls timed, the store closed (its
/// checkpoint not timed), five sessions a file. Each round alternates with ten raw 4 KB writes
/// + fsync on a file of the same folder: a careful C program that must not lose a score does
/// no less than one write and one fsync a save, so that is the fair floor.
struct session_ratios {
    std::vector<double> ratios;  // per round: median SetScore / median raw write
    double store_median_us = 0.0;
    double raw_median_us = 0.0;
};
session_ratios& sessions() {
    static session_ratios s;
    return s;
}

double median_of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void BM_SetScore_sessions_of_ten_saves_vs_raw_fsync(benchmark::State& state) {
    constexpr int rounds = 12;
    constexpr int sessions_a_file = 5;
    constexpr int saves_a_session = 10;
    session_ratios& out = sessions();
    std::vector<double> all_store, all_raw;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            const fs::path file =
                scratch_folder() / ("session_" + std::to_string(round) + ".sqlite3");
            std::vector<double> store_us, raw_us;
            for (int session = 0; session < sessions_a_file; ++session) {
                engine::preferences::set_path(file);
                user_data& data = user_data::Instance();
                (void)data.GetScore(user_data::CARDS_GAME::TWENTY);  // opens the store
                for (int i = 0; i < saves_a_session; ++i) {
                    const auto begin = std::chrono::steady_clock::now();
                    data.SetScore(user_data::CARDS_GAME::TWENTY, round * 1000 + session * 10 + i);
                    store_us.push_back(std::chrono::duration<double, std::micro>(
                                           std::chrono::steady_clock::now() - begin)
                                           .count());
                }
                engine::preferences::close_instance();
                const fs::path raw = scratch_folder() / ("raw_" + std::to_string(round) + ".bin");
                const int fd = ::open(raw.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
                std::vector<char> block(4096, 'x');
                for (int i = 0; i < saves_a_session; ++i) {
                    const auto begin = std::chrono::steady_clock::now();
                    block[0] = static_cast<char>(i);
                    benchmark::DoNotOptimize(::pwrite(fd, block.data(), block.size(), 0));
                    ::fsync(fd);
                    raw_us.push_back(std::chrono::duration<double, std::micro>(
                                         std::chrono::steady_clock::now() - begin)
                                         .count());
                }
                ::close(fd);
            }
            out.ratios.push_back(median_of(store_us) / median_of(raw_us));
            all_store.insert(all_store.end(), store_us.begin(), store_us.end());
            all_raw.insert(all_raw.end(), raw_us.begin(), raw_us.end());
        }
    }
    out.store_median_us = median_of(all_store);
    out.raw_median_us = median_of(all_raw);
    state.counters["median_ratio"] = median_of(out.ratios);
}
BENCHMARK(BM_SetScore_sessions_of_ten_saves_vs_raw_fsync)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

/// The child process: plays the 20-card level to its win, its new deal and half a new game,
/// drawing every frame, then ends. Its peak memory is read by the parent.
int play_20_cards() {
    engine::testing::harness h(screen_w, screen_h);
    h.load("20_cards");
    auto frames = [&h](int n) {
        for (int i = 0; i < n; ++i) {
            h.backend().request_capture();
            h.step();
        }
    };
    auto play_pairs = [&](std::size_t pairs_to_leave) {
        frames(100);
        for (;;) {
            auto* board = h.find("main_cards")->get_component<main_cards>();
            auto& live = board->_cards;
            if (live.size() <= pairs_to_leave * 2) {
                break;
            }
            card* a = live[0];
            card* b = *std::find_if(live.begin() + 1, live.end(),
                                    [a](card* c) { return c->CardTag == a->CardTag; });
            a->on_click();
            frames(10);
            b->on_click();
            frames(10);
        }
    };
    play_pairs(0);
    frames(300);  // the win show and the reload
    play_pairs(5);
    frames(60);
    return h.get_world().active_scene_name() == "20_cards" ? 0 : 1;
}

/// Peak memory (KiB) of a child process running this program with `mode`. The child is
/// spawned without copying this process's pages (posix_spawn), so its peak is its own.
long child_peak_kib(const char* self, const char* mode) {
    long peak = -1;
    test_programs::quiet_run how;
    how.keep_stdout = true;
    how.peak_kib = &peak;
    return test_programs::run_quietly({self, mode}, how) == 0 ? peak : -1;
}

int idle_headless() {
    engine::testing::harness h(screen_w, screen_h);
    h.load("dev_empty");
    h.backend().request_capture();
    h.step();
    return 0;
}

/// Keeps each benchmark's real time per iteration to print the ratios at the end.
class ratio_reporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

void set_up_process() {
    engine::resources::set_data_path(MEMORY_SOURCE_ASSETS);
    engine::set_log_to_stderr(false);
    engine::set_language_override("en");
    engine::set_probe_url("http://127.0.0.1:9/");
    scratch_folder() = fs::temp_directory_path() / ("game_bench_" + std::to_string(::getpid()));
    fs::create_directories(scratch_folder());
    engine::preferences::set_path(scratch_folder() / "prefs.sqlite3");
    scenes::register_all();
    engine::register_scene("dev_empty", [](engine::world&, engine::object&) {});
}

}  // namespace

int main(int argc, char** argv) {
    set_up_process();
    if (argc > 1 && std::strcmp(argv[1], "--play-20-cards") == 0) {
        const int status = play_20_cards();
        fs::remove_all(scratch_folder());
        return status;
    }
    if (argc > 1 && std::strcmp(argv[1], "--idle") == 0) {
        const int status = idle_headless();
        fs::remove_all(scratch_folder());
        return status;
    }
    // The processes that measure memory run first, while this one is still small.
    char self[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    const long play_kib = length > 0 ? child_peak_kib(self, "--play-20-cards") : -1;
    const long idle_kib = length > 0 ? child_peak_kib(self, "--idle") : -1;

    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.times;
    auto get = [&](const char* name) {
        auto it = t.find(name);
        return it == t.end() ? 0.0 : it->second;
    };
    const double frame = get("BM_level_20_cards_frame_in_play");
    const double bare = get("BM_bare_sdl_loop_same_quads");
    if (frame > 0.0 && bare > 0.0) {
        std::printf("ratio: 20-card level frame in play / bare SDL loop = %.3f (target <= 1.15)\n",
                    frame / bare);
    }
    const double logic = get("BM_level_20_cards_logic_alone");
    if (logic > 0.0) {
        std::printf("figure: 20-card level in play, logic alone = %.1f us a frame\n", logic);
    }
    const double cold = get("BM_load_20_cards_cold");
    const double warm = get("BM_load_20_cards_warm");
    const double decode = get("BM_raw_sdl_image_decode_of_the_level_s_pictures");
    if (cold > 0.0 && decode > 0.0) {
        std::printf(
            "figure: loading 20_cards cold %.2f ms, warm %.3f ms; ratio cold / raw SDL_image "
            "decode of its pictures (%.2f ms) = %.3f\n",
            cold, warm, decode, cold / decode);
    }
    const auto& l = latencies();
    for (const char* which : {"SetScore_fresh", "SetScore_steady"}) {
        if (l.count(which) != 0 && l.count("raw") != 0) {
            const percentiles s = l.at(which), r = l.at("raw");
            std::printf(
                "ratio: %s / raw 4 KB write + fsync: median %.1f / %.1f us = %.3f, p99 %.1f / "
                "%.1f us = %.3f (target <= 2)\n",
                which, s.median_us, r.median_us, s.median_us / r.median_us, s.p99_us, r.p99_us,
                s.p99_us / r.p99_us);
        }
    }
    if (const session_ratios& r = sessions(); !r.ratios.empty()) {
        const auto [low, high] = std::minmax_element(r.ratios.begin(), r.ratios.end());
        std::printf(
            "ratio: SetScore in sessions of 10 saves on a fresh file / raw 4 KB write + fsync: "
            "median %.3f (range %.3f-%.3f over %zu rounds; %.1f / %.1f us) (target <= 2)\n",
            median_of(r.ratios), *low, *high, r.ratios.size(), r.store_median_us, r.raw_median_us);
    }
    std::printf(
        "figure: peak memory of a process playing the 20-card level = %.1f MB (target <= 64 "
        "MB); an idle headless world %.1f MB\n",
        static_cast<double>(play_kib) / 1024.0, static_cast<double>(idle_kib) / 1024.0);
    engine::preferences::close_instance();
    engine::shutdown_web_requests();
    fs::remove_all(scratch_folder());
    benchmark::Shutdown();
    return 0;
}
