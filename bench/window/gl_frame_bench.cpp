// The 20-card level in play in a real window on SDL's OpenGL renderer (Mesa's software GL under
// an Xvfb of our own), against a bare SDL program that opens the same window and renderer and
// draws the same quads with the same textures. Both sides flip two cards that miss and turn
// back, over and over; each round builds its side afresh, the sides alternate, and the figure is
// the process CPU time (main thread and the GL driver's threads) per presented frame.
// A separate round of each side then counts heap allocations a frame, told apart by where they
// come from: the game's own code, SQLite, or the driver (SDL, GL, X).
// Usage: gl_frame_bench [ROUNDS]

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "allocation_sources.hpp"
#include "bench/engine/rounds.hpp"
#include "engine/core/drawable.hpp"
#include "engine/core/log.hpp"
#include "engine/core/random.hpp"
#include "engine/core/world.hpp"
#include "engine/platform/app_services.hpp"
#include "engine/platform/preferences.hpp"
#include "engine/platform/web_request.hpp"
#include "engine/render/frame_signature.hpp"
#include "engine/render/resources.hpp"
#include "engine/render/sdl_backend.hpp"
#include "engine/render/texture.hpp"
#include "engine/testing/virtual_display.hpp"
#include "game/card.hpp"
#include "game/main_cards.hpp"
#include "scenes/registry.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int screen_w = 1280;
constexpr int screen_h = 720;
constexpr float frame_dt = 1.0f / 60.0f;
// Dealt after 1.5 s; by 4 s every picture is uploaded.
constexpr int warm_frames = 240;
// Two cards turn up, miss and turn back within this many frames; a round plays several.
constexpr int cycle_frames = 150;
constexpr int cycles_a_round = 2;
constexpr std::uint64_t seed = 20;

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

using bench::summarise;
using bench::summary;

main_cards& board(engine::world& w) {
    return *w.scene_root().find("main_cards")->get_component<main_cards>();
}

/// Two cards that do not match, so that each cycle turns them up and back again.
std::pair<card*, card*> missing_pair(engine::world& w) {
    auto& cards = board(w)._cards;
    for (card* other : cards) {
        if (other != cards[0] && other->CardTag != cards[0]->CardTag) {
            return {cards[0], other};
        }
    }
    return {cards[0], cards[1]};
}

/// Frame `i` of the play: the first frame of each cycle turns the pair up.
void play_frame(engine::world& w, int i) {
    if (i % cycle_frames == 0) {
        const auto [a, b] = missing_pair(w);
        a->on_click();
        b->on_click();
    }
}

std::unique_ptr<engine::world> make_level_world() {
    engine::rng().seed(seed);
    auto w = std::make_unique<engine::world>();
    w->set_screen_size(screen_w, screen_h);
    w->load_scene_now("20_cards");
    return w;
}

// ---- what the game draws, recorded for the bare program ----

struct recorded_draw {
    int texture = -1;  // -1: a plain rectangle
    engine::rect source;
    engine::vec2 size;
    engine::vec2 pivot;
    engine::affine2d m;
    engine::color tint;
};

class recording_painter final : public engine::painter {
  public:
    std::vector<recorded_draw> draws;
    std::vector<const engine::texture*> textures;

    void draw_texture(const engine::texture& tex, engine::rect source, engine::vec2 size,
                      engine::vec2 pivot, const engine::affine2d& m, engine::color tint) override {
        const auto found = std::find(textures.begin(), textures.end(), &tex);
        if (found == textures.end()) {
            textures.push_back(&tex);
        }
        const int index =
            static_cast<int>(std::find(textures.begin(), textures.end(), &tex) - textures.begin());
        draws.push_back({index, source, size, pivot, m, tint});
    }
    void fill_rect(engine::vec2 size, engine::vec2 pivot, const engine::affine2d& m,
                   engine::color tint) override {
        draws.push_back({-1, {}, size, pivot, m, tint});
    }
    int width() const override { return screen_w; }
    int height() const override { return screen_h; }
};

/// The frames the window shows over one cycle of play, and the pictures they use.
struct recorded_play {
    std::vector<std::vector<recorded_draw>> frames;
    std::vector<engine::picture> pictures;
};

/// Plays one cycle off screen and keeps each frame that differs from the one before, which is
/// each frame the window presents (it skips a frame whose signature did not change).
recorded_play record_play() {
    const auto level = make_level_world();
    engine::world& w = *level;
    // As the game's round: warmed, then one cycle played before the one that counts.
    for (int i = 0; i < warm_frames + cycle_frames; ++i) {
        if (i >= warm_frames) {
            play_frame(w, i - warm_frames);
        }
        w.step(frame_dt, nullptr);
    }
    recording_painter rec;
    recorded_play play;
    std::uint64_t last = 0;
    for (int i = 0; i < cycle_frames; ++i) {
        play_frame(w, i);
        w.step(frame_dt, nullptr);
        w.update_transforms();
        engine::frame_signature signature(screen_w, screen_h);
        w.draw_all(signature);
        if (signature.value() == last) {
            continue;
        }
        last = signature.value();
        rec.draws.clear();
        w.draw_all(rec);
        play.frames.push_back(rec.draws);
    }
    for (const auto* tex : rec.textures) {
        play.pictures.push_back({tex->width(), tex->height(), tex->pixels()});
    }
    return play;
}

// ---- the two sides ----

struct round_figures {
    double cpu_per_presented = 0.0;  // microseconds
    int presented = 0;
};

std::string renderer_name(SDL_Renderer* r) {
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(r, &info);
    return info.name != nullptr ? info.name : "?";
}

std::string g_game_renderer;

/// The game: its window back-end and world as the game's own loop runs them, stepped at a
/// fixed frame time as fast as it goes (no vsync), `frames` frames of play measured.
round_figures game_round(int frames, const std::function<void(bool)>& measure) {
    engine::backend_options o;
    o.width = screen_w;
    o.height = screen_h;
    o.vsync = false;
    std::string error;
    auto backend = engine::sdl_backend::create(o, error);
    if (!backend) {
        std::fprintf(stderr, "gl_frame_bench: %s\n", error.c_str());
        std::exit(1);
    }
    if (SDL_Window* win = SDL_GL_GetCurrentWindow()) {
        g_game_renderer = renderer_name(SDL_GetRenderer(win));
    }
    const auto level = make_level_world();
    engine::world& w = *level;
    for (int i = 0; i < warm_frames; ++i) {
        backend->poll_events(w);
        w.step(frame_dt, backend.get());
    }
    // One warm cycle: the pair's pictures uploaded, the driver's buffers grown.
    for (int i = 0; i < cycle_frames; ++i) {
        play_frame(w, i);
        backend->poll_events(w);
        w.step(frame_dt, backend.get());
    }
    round_figures r;
    measure(true);
    const double begin = process_cpu_seconds();
    for (int i = 0; i < frames; ++i) {
        play_frame(w, i);
        backend->poll_events(w);
        w.step(frame_dt, backend.get());
        r.presented += backend->presented() ? 1 : 0;
    }
    const double spent = process_cpu_seconds() - begin;
    measure(false);
    r.cpu_per_presented = spent * 1e6 / std::max(1, r.presented);
    return r;
}

Uint8 channel(float v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

/// The bare program: one SDL window and renderer, the pictures uploaded once as static
/// textures, and each recorded frame drawn with one SDL_RenderCopyF (or geometry for a turned
/// quad, a fill for a plain rectangle) a quad, blending only what is not opaque, then presented.
/// Nothing is decided per frame: it is what the GPU is asked to do and no more, so the floor.
round_figures bare_round(const recorded_play& play, int frames,
                         const std::function<void(bool)>& measure) {
    SDL_Window* win =
        SDL_CreateWindow("Memory", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, screen_w,
                         screen_h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* ren =
        win != nullptr ? SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (ren == nullptr) {
        std::fprintf(stderr, "gl_frame_bench: the bare window: %s\n", SDL_GetError());
        std::exit(1);
    }
    const std::string name = renderer_name(ren);
    if (name != g_game_renderer) {
        std::fprintf(stderr, "gl_frame_bench: the game drew with %s, the bare program with %s\n",
                     g_game_renderer.c_str(), name.c_str());
        std::exit(1);
    }
    std::vector<SDL_Texture*> textures;
    std::vector<bool> opaque;
    for (const auto& p : play.pictures) {
        SDL_Texture* t = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC,
                                           p.width, p.height);
        SDL_UpdateTexture(t, nullptr, p.rgba.data(), p.width * 4);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
        bool all = true;
        for (std::size_t i = 3; i < p.rgba.size() && all; i += 4) {
            all = p.rgba[i] == 255;
        }
        textures.push_back(t);
        opaque.push_back(all);
    }
    const auto draw = [&](const std::vector<recorded_draw>& frame) {
        SDL_SetRenderDrawColor(ren, 0, 0, 0, 255);
        SDL_RenderClear(ren);
        for (const recorded_draw& d : frame) {
            const SDL_Color c{channel(d.tint.r), channel(d.tint.g), channel(d.tint.b),
                              channel(d.tint.a)};
            if (c.a == 0 || d.size.x == 0.0f || d.size.y == 0.0f) {
                continue;
            }
            const float x0 = -d.pivot.x * d.size.x, x1 = x0 + d.size.x;
            const float y0 = -d.pivot.y * d.size.y, y1 = y0 + d.size.y;
            const engine::vec2 tl = d.m.apply({x0, y1}), tr = d.m.apply({x1, y1}),
                               br = d.m.apply({x1, y0}), bl = d.m.apply({x0, y0});
            if (d.texture < 0) {
                const SDL_Vertex v[4] = {{{tl.x, tl.y}, c, {0, 0}},
                                         {{tr.x, tr.y}, c, {0, 0}},
                                         {{br.x, br.y}, c, {0, 0}},
                                         {{bl.x, bl.y}, c, {0, 0}}};
                static constexpr int idx[6] = {0, 1, 2, 0, 2, 3};
                SDL_SetRenderDrawBlendMode(ren, SDL_BLENDMODE_BLEND);
                SDL_RenderGeometry(ren, nullptr, v, 4, idx, 6);
                continue;
            }
            const auto k = static_cast<std::size_t>(d.texture);
            SDL_Texture* t = textures[k];
            SDL_SetTextureBlendMode(
                t, opaque[k] && c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
            SDL_SetTextureColorMod(t, c.r, c.g, c.b);
            SDL_SetTextureAlphaMod(t, c.a);
            if (std::fabs(d.m.b) < 1e-4f && std::fabs(d.m.c) < 1e-4f) {
                const SDL_Rect src{static_cast<int>(d.source.x), static_cast<int>(d.source.y),
                                   static_cast<int>(d.source.w), static_cast<int>(d.source.h)};
                const SDL_FRect dst{std::min(tl.x, br.x), std::min(tl.y, br.y),
                                    std::fabs(br.x - tl.x), std::fabs(br.y - tl.y)};
                int flip = SDL_FLIP_NONE;
                flip |= br.x < tl.x ? SDL_FLIP_HORIZONTAL : 0;
                flip |= br.y < tl.y ? SDL_FLIP_VERTICAL : 0;
                if (flip == SDL_FLIP_NONE) {
                    SDL_RenderCopyF(ren, t, &src, &dst);
                } else {
                    SDL_RenderCopyExF(ren, t, &src, &dst, 0.0, nullptr,
                                      static_cast<SDL_RendererFlip>(flip));
                }
                continue;
            }
            const float tw = static_cast<float>(play.pictures[k].width);
            const float th = static_cast<float>(play.pictures[k].height);
            const float u0 = d.source.x / tw, u1 = (d.source.x + d.source.w) / tw;
            const float v0 = d.source.y / th, v1 = (d.source.y + d.source.h) / th;
            const SDL_Vertex v[4] = {{{tl.x, tl.y}, c, {u0, v0}},
                                     {{tr.x, tr.y}, c, {u1, v0}},
                                     {{br.x, br.y}, c, {u1, v1}},
                                     {{bl.x, bl.y}, c, {u0, v1}}};
            static constexpr int idx[6] = {0, 1, 2, 0, 2, 3};
            SDL_RenderGeometry(ren, t, v, 4, idx, 6);
        }
        SDL_RenderPresent(ren);
    };
    const auto pump = [] {
        SDL_Event e;
        while (SDL_PollEvent(&e) != 0) {
        }
    };
    for (const auto& frame : play.frames) {
        pump();
        draw(frame);
    }
    // The same number of presents a cycle as the game: its presented frames, in its order.
    const int to_present =
        static_cast<int>(play.frames.size()) * std::max(1, frames / cycle_frames);
    round_figures r;
    measure(true);
    const double begin = process_cpu_seconds();
    for (int i = 0; i < to_present; ++i) {
        pump();
        draw(play.frames[static_cast<std::size_t>(i) % play.frames.size()]);
        ++r.presented;
    }
    const double spent = process_cpu_seconds() - begin;
    measure(false);
    r.cpu_per_presented = spent * 1e6 / std::max(1, r.presented);
    for (SDL_Texture* t : textures) {
        SDL_DestroyTexture(t);
    }
    SDL_DestroyRenderer(ren);
    SDL_DestroyWindow(win);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    bench::allocations::init();
    const auto xvfb = test_programs::on_path("Xvfb");
    if (!xvfb) {
        std::fprintf(stderr, "gl_frame_bench: Xvfb is not installed\n");
        return 1;
    }
    const fs::path scratch =
        fs::temp_directory_path() / ("gl_frame_bench_" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    test_programs::virtual_display display;
    if (!display.start(*xvfb, scratch)) {
        std::fprintf(stderr, "gl_frame_bench: Xvfb did not start\n");
        return 1;
    }
    ::setenv("DISPLAY", display.name().c_str(), 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::unsetenv("SDL_VIDEODRIVER");
    if (std::getenv("SDL_RENDER_DRIVER") == nullptr) {
        ::setenv("SDL_RENDER_DRIVER", "opengl", 1);
    }
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS);  // kept up across the rounds' windows

    engine::resources::set_data_path(MEMORY_SOURCE_ASSETS);
    engine::set_log_to_stderr(false);
    engine::set_language_override("en");
    engine::set_probe_url("http://127.0.0.1:9/");
    engine::init_web_requests();
    engine::preferences::set_path(scratch / "prefs.sqlite3");
    scenes::register_all();

    const recorded_play play = record_play();
    const int frames = cycle_frames * cycles_a_round;
    const auto no_count = [](bool) {};
    std::vector<double> game, bare, ratios;
    int game_presented = 0;
    for (int round = 0; round < rounds; ++round) {
        const round_figures g = game_round(frames, no_count);
        const round_figures b = bare_round(play, frames, no_count);
        game.push_back(g.cpu_per_presented);
        bare.push_back(b.cpu_per_presented);
        ratios.push_back(g.cpu_per_presented / b.cpu_per_presented);
        game_presented = g.presented;
    }
    const summary gs = summarise(game), bs = summarise(bare), rs = summarise(ratios);
    std::printf(
        "renderer %s; the game presented %d of %d frames a round, the bare program the "
        "same %zu frames a cycle\n",
        g_game_renderer.c_str(), game_presented, frames, play.frames.size());
    std::printf(
        "ratio: GL window, 20-card level flipping / bare SDL GL loop of the same quads: "
        "median %.3f (range %.3f-%.3f over %d alternating rounds; %.0f us (%.0f-%.0f) / "
        "%.0f us (%.0f-%.0f) process CPU a presented frame) (target <= 1.15) %s\n",
        rs.median, rs.low, rs.high, rounds, gs.median, gs.low, gs.high, bs.median, bs.low, bs.high,
        rs.median <= 1.15 ? "ok" : "OVER TARGET");

    // Allocations: one more round of each side with every allocation traced to its caller.
    namespace alloc = bench::allocations;
    for (int side = 0; side < 2; ++side) {
        const alloc::counts before = alloc::traced();
        const auto trace = [](bool on) { alloc::set_tracing(on); };
        const round_figures r =
            side == 0 ? game_round(frames, trace) : bare_round(play, frames, trace);
        const alloc::counts made = alloc::traced() - before;
        const double turns = side == 0 ? frames : r.presented;
        std::printf(
            "figure: %s: allocations a loop turn: %.2f in its own code (target 0), %.2f "
            "in SQLite, %.2f in the driver (%.0f turns, %d presented)\n",
            side == 0 ? "GL window, 20-card level flipping" : "bare SDL GL loop",
            static_cast<double>(made[alloc::game_code]) / turns,
            static_cast<double>(made[alloc::sqlite]) / turns,
            static_cast<double>(made[alloc::driver]) / turns, turns, r.presented);
        alloc::print_sites(stdout, alloc::take_sites());
    }

    engine::shutdown_web_requests();
    engine::preferences::close_instance();
    SDL_Quit();
    fs::remove_all(scratch);
    return 0;
}
