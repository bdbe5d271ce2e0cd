// The 20-card level, headless at 1280 × 720: a frame in play against a bare SDL loop drawing
// the same quads; loading the level cold and warm against raw SDL_image decoding of the same
// pictures; SetScore latency against a raw 4 KB write + fsync on the same file system, save by
// save and in whole sessions (open, ten saves, close); and the peak memory of a process that
// plays the level to its win and its new deal.
// Each pair alternates within one run, several rounds, and prints both medians with their
// ranges and the median ratio with its range. Plain timing loops instead of Google Benchmark,
// which runs one benchmark's repetitions back to back and so cannot alternate two contenders.
// Usage: game_bench [ROUNDS]

#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bare_sdl_loop.hpp"
#include "bench/engine/rounds.hpp"
#include "engine/core/log.hpp"
#include "engine/platform/app_services.hpp"
#include "engine/platform/preferences.hpp"
#include "engine/platform/sqlite_memory.hpp"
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
// Frames a sample: long enough that the clock's resolution does not matter.
constexpr int frames_a_sample = 30;

fs::path& scratch_folder() {
    static fs::path folder;
    return folder;
}

// Keeps the decodes and writes from being optimised away.
volatile long long sink = 0;

double micros_since(std::chrono::steady_clock::time_point begin) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin)
        .count();
}

template <class F>
double micros_of(F&& once) {
    const auto begin = std::chrono::steady_clock::now();
    once();
    return micros_since(begin);
}

using bench::summarise;
using bench::summary;

/// One contender's samples and the per-round ratios against the other.
struct pair_figures {
    std::vector<double> ours, floor, ratios;
    void add(double o, double f) {
        ours.push_back(o);
        floor.push_back(f);
        ratios.push_back(o / f);
    }
    void print(const char* what, const char* floor_name, const char* unit, double target) const {
        const summary o = summarise(ours), f = summarise(floor), r = summarise(ratios);
        std::printf(
            "ratio: %s / %s: median %.3f (range %.3f-%.3f over %zu alternating rounds; %.1f %s "
            "(%.1f-%.1f) / %.1f %s (%.1f-%.1f)) (target <= %.2f) %s\n",
            what, floor_name, r.median, r.low, r.high, ratios.size(), o.median, unit, o.low, o.high,
            f.median, unit, f.low, f.high, target, r.median <= target ? "ok" : "OVER TARGET");
        std::fflush(stdout);
    }
};

/// The 20-card level in play: dealt, one card face up, drawn every frame.
struct level_in_play : bench::headless_world {
    level_in_play() : headless_world(screen_w, screen_h, "20_cards") {
        frames(100);  // dealt after 1.5 s
        auto* board = world->scene_root().find("main_cards")->get_component<main_cards>();
        board->_cards[0]->owner().get_component<card>()->on_click();
        frames(60);  // the card rests face up; warm: uploads, scaled copies, text textures
    }
};

/// A frame of the level in play (logic and software drawing) against the bare SDL loop drawing
/// the same quads from pictures scaled once, tints baked, opaque ones copied without blending:
/// what a careful SDL programmer would write to draw this board, so the fair floor.
void frame_in_play(int rounds) {
    level_in_play level;
    const bench::recorded_frame rec = bench::record_frame(*level.world, screen_w, screen_h);
    bench::bare_sdl_loop loop(screen_w, screen_h, rec.pictures);
    loop.draw(rec.quads);  // bakes its copies before the first sample
    const auto per_frame = [](auto&& frame) {
        return micros_of([&] {
                   for (int i = 0; i < frames_a_sample; ++i) {
                       frame();
                   }
               }) /
               frames_a_sample;
    };
    pair_figures figures;
    std::vector<double> logic;
    for (int round = 0; round < rounds; ++round) {
        const double g = per_frame([&] { level.frame(); });
        const double q = per_frame([&] { loop.draw(rec.quads); });
        logic.push_back(per_frame([&] { level.world->step(frame_dt, nullptr); }));
        figures.add(g, q);
    }
    std::printf("the 20-card level in play draws %zu quads and %d plain rectangles a frame\n",
                rec.quads.size(), rec.plain_rects);
    figures.print("20-card level frame in play", "bare SDL loop of the same quads", "us", 1.15);
    std::printf("figure: 20-card level in play, logic alone = %.1f us a frame\n",
                summarise(logic).median);
}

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

/// Loading the level with nothing cached against decoding its pictures with SDL_image alone,
/// which any load must do at least; the warm load (pictures cached) is printed beside it.
void level_load(int rounds) {
    engine::testing::harness h(screen_w, screen_h);
    const std::vector<fs::path> files = level_picture_files();
    h.get_world().load_scene_now("20_cards");  // the first load sets up what every load reuses
    pair_figures cold;
    std::vector<double> warm;
    for (int round = 0; round < rounds; ++round) {
        h.load("dev_empty");
        engine::resources::clear_cache();
        const double c = micros_of([&] { h.get_world().load_scene_now("20_cards"); });
        const double d = micros_of([&] {
            for (const fs::path& f : files) {
                SDL_Surface* surface = IMG_Load(f.c_str());
                sink = sink + (surface != nullptr ? surface->w : 0);
                SDL_FreeSurface(surface);
            }
        });
        h.load("dev_empty");
        warm.push_back(micros_of([&] { h.get_world().load_scene_now("20_cards"); }));
        cold.add(c / 1000.0, d / 1000.0);
    }
    cold.print("loading 20_cards cold", "raw SDL_image decode of its pictures", "ms", 1.5);
    const summary w = summarise(warm);
    std::printf("figure: loading 20_cards warm %.3f ms (%.3f-%.3f)\n", w.median / 1000.0,
                w.low / 1000.0, w.high / 1000.0);
}

/// The floor for a save: one 4 KB pwrite and an fsync of a file in the same folder, which a
/// careful C program that must not lose a score does no less than once a save.
struct raw_file {
    explicit raw_file(const fs::path& path)
        : fd(::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600)) {}
    ~raw_file() { ::close(fd); }
    raw_file(const raw_file&) = delete;
    raw_file& operator=(const raw_file&) = delete;
    void save(int i) {
        block[0] = static_cast<char>(i);
        sink = sink + ::pwrite(fd, block.data(), block.size(), 0);
        ::fsync(fd);
    }
    int fd;
    std::vector<char> block = std::vector<char>(4096, 'x');
};

// Enough commits for the store's checkpoints (every 100 log frames) to have run many times.
constexpr int steady_warm_up_writes = 1500;
constexpr int saves_a_sample = 20;

/// SetScore on a fresh preferences file (the first pass through its write-ahead log) and, with
/// `steady` set, after enough writes that the log has been checkpointed and started over many
/// times, as on a device that has been played on for a while. Each round
/// times a run of saves, then as many raw writes; the figure is each run's median save.
void save_by_save(int rounds, bool steady) {
    const fs::path file = scratch_folder() / (steady ? "steady.sqlite3" : "fresh.sqlite3");
    engine::preferences::set_path(file);
    user_data& data = user_data::Instance();
    data.SetScore(user_data::CARDS_GAME::TWENTY, 0);
    if (steady) {
        for (int i = 0; i < steady_warm_up_writes; ++i) {
            data.SetScore(user_data::CARDS_GAME::TWENTY, i);
        }
    }
    raw_file raw(scratch_folder() / (steady ? "raw_steady.bin" : "raw_fresh.bin"));
    pair_figures figures;
    std::vector<double> all_ours, all_raw;
    const std::size_t heap_blocks_before = engine::sqlite_heap_blocks();
    for (int round = 0; round < rounds; ++round) {
        std::vector<double> ours, floor;
        for (int i = 0; i < saves_a_sample; ++i) {
            ours.push_back(micros_of(
                [&] { data.SetScore(user_data::CARDS_GAME::TWENTY, round * 100 + i * 10); }));
        }
        for (int i = 0; i < saves_a_sample; ++i) {
            floor.push_back(micros_of([&] { raw.save(i); }));
        }
        figures.add(summarise(ours).median, summarise(floor).median);
        all_ours.insert(all_ours.end(), ours.begin(), ours.end());
        all_raw.insert(all_raw.end(), floor.begin(), floor.end());
    }
    const std::size_t heap_blocks = engine::sqlite_heap_blocks() - heap_blocks_before;
    engine::preferences::close_instance();
    figures.print(steady ? "SetScore on a steady file" : "SetScore on a fresh file",
                  "raw 4 KB write + fsync", "us", 2.0);
    std::printf("figure: blocks SQLite took from the heap over those %d saves = %zu (target 0)\n",
                rounds * saves_a_sample, heap_blocks);
    std::sort(all_ours.begin(), all_ours.end());
    std::sort(all_raw.begin(), all_raw.end());
    const auto p99 = [](const std::vector<double>& v) { return v[v.size() * 99 / 100]; };
    std::printf("figure: p99 of those saves %.1f us / raw %.1f us\n", p99(all_ours), p99(all_raw));
}

/// Sessions of ten saves, as a player's evening goes: the store opened, ten SetScore calls,
/// the store closed, five sessions a file, the first on a fresh file. The floor is what a
/// careful C program that must not lose a score does for the same session: open a file of
/// the same folder, ten raw 4 KB writes + fsync, close; nothing less keeps each score on disk
/// once its save returns, and it pays no database's opening, so it is the fair floor. Each
/// round alternates a session of each; the saves alone are timed as well as the whole session.
void sessions_of_ten_saves(int rounds) {
    constexpr int sessions_a_file = 5;
    constexpr int saves_a_session = 10;
    pair_figures saves, whole;
    for (int round = 0; round < rounds; ++round) {
        const fs::path file = scratch_folder() / ("session_" + std::to_string(round) + ".sqlite3");
        const fs::path raw_path = scratch_folder() / ("raw_" + std::to_string(round) + ".bin");
        std::vector<double> store_saves, raw_saves, store_sessions, raw_sessions;
        for (int session = 0; session < sessions_a_file; ++session) {
            const auto store_begin = std::chrono::steady_clock::now();
            engine::preferences::set_path(file);
            user_data& data = user_data::Instance();
            (void)data.GetScore(user_data::CARDS_GAME::TWENTY);  // opens the store
            for (int i = 0; i < saves_a_session; ++i) {
                store_saves.push_back(micros_of([&] {
                    data.SetScore(user_data::CARDS_GAME::TWENTY, round * 1000 + session * 10 + i);
                }));
            }
            engine::preferences::close_instance();
            store_sessions.push_back(micros_since(store_begin));

            const auto raw_begin = std::chrono::steady_clock::now();
            {
                raw_file raw(raw_path);
                for (int i = 0; i < saves_a_session; ++i) {
                    raw_saves.push_back(micros_of([&] { raw.save(i); }));
                }
            }
            raw_sessions.push_back(micros_since(raw_begin));
        }
        saves.add(summarise(store_saves).median, summarise(raw_saves).median);
        whole.add(summarise(store_sessions).median, summarise(raw_sessions).median);
    }
    saves.print("SetScore in sessions of 10 saves, the saves alone", "raw 4 KB write + fsync", "us",
                2.0);
    whole.print("a whole session (open, 10 saves, close)",
                "open, 10 x (raw 4 KB write + fsync), close", "us", 1.5);
}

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
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 12;
    // The processes that measure memory run first, while this one is still small.
    char self[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    const long play_kib = length > 0 ? child_peak_kib(self, "--play-20-cards") : -1;
    const long idle_kib = length > 0 ? child_peak_kib(self, "--idle") : -1;

    frame_in_play(rounds);
    level_load(rounds);
    save_by_save(rounds, false);
    save_by_save(rounds, true);
    sessions_of_ten_saves(rounds);
    std::printf(
        "figure: peak memory of a process playing the 20-card level = %.1f MB (target <= 64 "
        "MB); an idle headless world %.1f MB\n",
        static_cast<double>(play_kib) / 1024.0, static_cast<double>(idle_kib) / 1024.0);
    engine::preferences::close_instance();
    engine::shutdown_web_requests();
    fs::remove_all(scratch_folder());
    return 0;
}
