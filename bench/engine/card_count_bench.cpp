// The level's software frame at rest for 6 to 160 cards, against the bare SDL loop drawing the
// same quads (bare_sdl_loop.hpp: pictures scaled once, tints baked, opaque pictures copied
// without blending, the floor a careful SDL programmer would write for this board). The 6, 12
// and 20 cards are the game's own levels; the larger boards go through the same level builder
// with more holders in a finer grid, so every card is the real card with its faces, tints and
// collider (the game's twelve card pictures serve the pairs beyond twelve, as the level does when
// a folder holds too few). The level's figure is a whole frame, logic and software drawing, as
// the game spends it; the baseline only draws. Level and baseline alternate within one process,
// several rounds; each line gives the medians a frame with their range and the median ratio with
// its range, and the level's logic alone, to tell where a gap comes from. A second ratio adds
// what a window spends on top of that frame at rest: the frame's signature (the transforms and
// the draw list walked into a hashing painter), by which it tells whether the frame changed;
// the bare loop needs none, as it draws every frame.
// Usage: card_count_bench [ROUNDS] [FOLDER] (with FOLDER, each board's frame is written there
// as cards_N.png, to see what was measured)
//
// Plain timing loops instead of Google Benchmark, which runs one benchmark's repetitions back
// to back and so cannot alternate the two contenders.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "bare_sdl_loop.hpp"
#include "bench/engine/rounds.hpp"
#include "engine/core/log.hpp"
#include "engine/formats/picture.hpp"
#include "engine/platform/app_services.hpp"
#include "engine/platform/preferences.hpp"
#include "engine/render/frame_signature.hpp"
#include "engine/render/resources.hpp"
#include "game/main_cards.hpp"
#include "scenes/level_layout.hpp"
#include "scenes/registry.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int screen_w = 1280;
constexpr int screen_h = 720;
// Frames a sample: long enough that the clock's resolution does not matter.
constexpr int frames_a_sample = 30;
// From the scene's start past the 1.5 s fade-in and the deal, and the caches warm.
constexpr int settle_frames = 150;
// Keeps the signatures from being optimised away.
volatile std::uint64_t signature_sink = 0;

struct board_size {
    int cards;
    int columns;
    int rows;
    const char* scene;  // the game's own level, or empty for one built here
};

constexpr board_size boards[] = {
    {6, 3, 2, "6_cards"}, {12, 6, 2, "12_cards"}, {20, 5, 4, "20_cards"},
    {40, 8, 5, ""},       {80, 10, 8, ""},        {160, 16, 10, ""},
};

/// A board of `b.cards` built by the level builder like the 20-card level, its grid fitted in
/// the height that level's grid uses and the width between the back button and the score plate.
scenes::level_spec larger_level(const board_size& b) {
    const float spacing_x = 1400.0f / static_cast<float>(b.columns);
    const float spacing_y = 944.0f / static_cast<float>(b.rows);
    const float scale = 0.87f * std::min(spacing_x / 252.0f, spacing_y / 236.0f);
    scenes::level_arrangement landscape{.design_size = {2048.0f, 1000.0f},
                                        .grid = {.columns = b.columns,
                                                 .rows = b.rows,
                                                 .scale = scale,
                                                 .spacing = {spacing_x, spacing_y},
                                                 .centre = {0.0f, 0.0f}},
                                        .score_position = {850.0f, 420.0f},
                                        .back_position = {-930.0f, 420.0f}};
    scenes::level_arrangement portrait = landscape;
    portrait.design_size = {1000.0f, 2048.0f};
    std::swap(portrait.grid.columns, portrait.grid.rows);
    return {.type = main_cards::SCENE_TYPE::TWENTY,
            .card_count = b.cards,
            .back_color = "#8F839EFF",
            .landscape = landscape,
            .portrait = portrait};
}

std::string scene_name(const board_size& b) {
    return *b.scene != '\0' ? std::string(b.scene) : "bench_" + std::to_string(b.cards) + "_cards";
}

/// The headless back-end driven as a window drives its own: each frame signed first (the
/// transforms and the draw list walked into a hashing painter, as the window's back-end does
/// to tell whether the frame changed), then drawn.
struct signing_output final : engine::frame_output {
    explicit signing_output(engine::sdl_backend& b) : backend(b) {}
    bool wants_frame(engine::world& w) override {
        engine::frame_signature signature(w.screen_width(), w.screen_height());
        w.update_transforms();
        w.draw_all(signature);
        signature_sink = signature.value();
        return backend.wants_frame(w);
    }
    void draw(engine::world& w) override { backend.draw(w); }
    void present() override { backend.present(); }
    engine::sdl_backend& backend;
};

template <class F>
double ms_a_frame(F&& frame) {
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < frames_a_sample; ++i) {
        frame();
    }
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - begin).count() / frames_a_sample;
}

using bench::summarise;
using bench::summary;

/// Writes the level's last drawn frame as `folder`/cards_N.png; false with a message if it cannot.
bool write_frame(const bench::headless_world& level, const board_size& b, const fs::path& folder) {
    std::vector<unsigned char> png;
    std::string error;
    const fs::path file = folder / ("cards_" + std::to_string(b.cards) + ".png");
    if (engine::encode_png(level.backend->read_frame(), png, error)) {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()),
                  static_cast<std::streamsize>(png.size()));
        if (out.flush()) {
            return true;
        }
        error = "cannot write the file";
    }
    std::fprintf(stderr, "card_count_bench: %s: %s\n", file.string().c_str(), error.c_str());
    return false;
}

/// Measures one board; false when the level did not deal the board it was asked for.
bool measure(const board_size& b, int rounds, const fs::path& frames_folder) {
    bench::headless_world level(screen_w, screen_h, scene_name(b));
    level.frames(settle_frames);
    const engine::object* board_object = level.world->scene_root().find("main_cards");
    const main_cards* board =
        board_object != nullptr ? board_object->get_component<main_cards>() : nullptr;
    if (board == nullptr || static_cast<int>(board->_cards.size()) != b.cards ||
        board->_ifRateUsShown) {
        std::fprintf(stderr, "card_count_bench: the %d-card board is not dealt and at rest\n",
                     b.cards);
        return false;
    }
    if (!frames_folder.empty() && !write_frame(level, b, frames_folder)) {
        return false;
    }
    const bench::recorded_frame rec = bench::record_frame(*level.world, screen_w, screen_h);
    bench::bare_sdl_loop loop(screen_w, screen_h, rec.pictures);
    loop.draw(rec.quads);  // bakes its copies before the first sample
    signing_output signing(*level.backend);
    std::vector<double> game_ms, signed_ms, bare_ms, ratios, signed_ratios, logic_ms;
    for (int round = 0; round < rounds; ++round) {
        const double g = ms_a_frame([&] { level.frame(); });
        const double q = ms_a_frame([&] { loop.draw(rec.quads); });
        const double s = ms_a_frame([&] {
            level.backend->request_capture();
            level.world->step(bench::headless_world::frame_dt, &signing);
        });
        // The level's logic without drawing, to tell where a gap comes from.
        logic_ms.push_back(
            ms_a_frame([&] { level.world->step(bench::headless_world::frame_dt, nullptr); }));
        game_ms.push_back(g);
        signed_ms.push_back(s);
        bare_ms.push_back(q);
        ratios.push_back(g / q);
        signed_ratios.push_back(s / q);
    }
    const summary g = summarise(game_ms), q = summarise(bare_ms), r = summarise(ratios);
    const summary sg = summarise(signed_ms), sr = summarise(signed_ratios);
    std::printf(
        "%3d cards (%3zu quads, %d plain rectangles): level %.3f ms (%.3f-%.3f), bare SDL loop "
        "%.3f ms (%.3f-%.3f); "
        "ratio %.3f (%.3f-%.3f; target <= 1.15); with the frame signature %.3f ms, ratio %.3f "
        "(%.3f-%.3f); logic alone %.3f ms\n",
        b.cards, rec.quads.size(), rec.plain_rects, g.median, g.low, g.high, q.median, q.low,
        q.high, r.median, r.low, r.high, sg.median, sr.median, sr.low, sr.high,
        summarise(logic_ms).median);
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 9;
    const fs::path frames_folder = argc > 2 ? fs::path(argv[2]) : fs::path();
    const fs::path scratch =
        fs::temp_directory_path() / ("card_count_bench_" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    engine::resources::set_data_path(MEMORY_SOURCE_ASSETS);
    engine::set_log_to_stderr(false);  // the large boards reuse pictures, which the level logs
    engine::set_language_override("en");
    // No connection: the rate-us prompt stays away and the frame is the board's alone.
    engine::set_probe_url("http://127.0.0.1:9/");
    engine::preferences::set_path(scratch / "prefs.sqlite3");
    scenes::register_all();
    for (const board_size& b : boards) {
        if (*b.scene == '\0') {
            const scenes::level_spec spec = larger_level(b);
            engine::register_scene(scene_name(b), [spec](engine::world& w, engine::object& root) {
                scenes::build_level_scene(w, root, spec);
            });
        }
    }
    std::printf(
        "the level's software frame at rest at %d x %d, medians of %d alternating rounds "
        "of %d frames:\n",
        screen_w, screen_h, rounds, frames_a_sample);
    int status = 0;
    for (const board_size& b : boards) {
        if (!measure(b, rounds, frames_folder)) {
            status = 1;
        }
    }
    engine::preferences::close_instance();
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return status;
}
