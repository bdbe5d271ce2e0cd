/*
 * Runs a frame on SDL, either in a window or on an off-screen surface. In a window the steps are
 * poll_events, wants_frame, draw and present: wants_frame hashes the world's draw calls and keeps
 * them, draw plays them back through the painter, and present records that hash as the one on
 * screen. A headless back-end skips the hashing, wants a frame when a capture was requested, and
 * presents nothing. Uploaded textures belong to the renderer, so they are dropped before it is
 * destroyed or replaced.
 */
#include "engine/render/sdl_backend.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "engine/core/log.hpp"
#include "engine/formats/picture.hpp"
#include "engine/platform/event_pump.hpp"
#include "engine/render/frame_signature.hpp"
#include "engine/render/native_texture.hpp"
#include "engine/render/resources.hpp"
#include "engine/render/sdl_painter.hpp"

namespace engine {

struct sdl_backend::impl {
    // Set for a window and null when headless; the surface below is the other way round, and the
    // renderer draws into whichever exists.
    SDL_Window* window = nullptr;
    SDL_Surface* surface = nullptr;  // headless target
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<sdl_painter> painter;
    event_pump pump;
    sprite_ptr focus_ring;
    // The calls of the frame just signed: a window draws that frame from them when it wants it,
    // as nothing runs between signing and drawing. Fresh only until that draw or the present.
    frame_signature signed_frame{0, 0};
    bool signed_frame_fresh = false;
    bool video_started = false;
    // Phones take touch alone: no keyboard focus and no ring there.
    bool touch_only = false;
};

namespace {

constexpr const char* focus_ring_picture = "Resources/ui/focus_ring.png";
// The ring's picture is a nine-slice: this much of each side is corner and edge.
constexpr float focus_ring_border = 32.0f;  // texels

// The back-end that drew the frame last, for read_drawn_frame.
const sdl_backend* g_last_drawn = nullptr;

bool platform_is_phone() {
    const std::string_view platform = SDL_GetPlatform();
    return platform == "Android" || platform == "iOS";
}

/// Sets the window's icon from a picture under the data path; a missing one only logs.
void set_window_icon(SDL_Window* window, const std::string& relative_path) {
    auto bytes = resources::read_bytes(relative_path);
    // This text stays when the file cannot be read; otherwise decode_picture gets the string to
    // fill in.
    std::string error = "no such file";
    std::optional<picture> pic;
    if (bytes) {
        pic = decode_picture(*bytes, error);
    }
    if (!pic) {
        log_error("Could not load the window icon '" + relative_path + "': " + error);
        return;
    }
    // The surface borrows the pixels of pic instead of copying them, so pic must outlive it, and
    // freeing the surface leaves them alone.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        pic->rgba.data(), pic->width, pic->height, 32, pic->width * 4, SDL_PIXELFORMAT_ABGR8888);
    if (surface == nullptr) {
        log_error(std::string("Could not make the window icon: ") + SDL_GetError());
        return;
    }
    SDL_SetWindowIcon(window, surface);  // SDL copies the pixels
    SDL_FreeSurface(surface);
}

}  // namespace

// Returns null with `error` filled in when a step fails. The half-built object is then destroyed,
// and its destructor frees just the parts that were made. The message is composed before that,
// while SDL_GetError still speaks of the failed call.
std::unique_ptr<sdl_backend> sdl_backend::create(const backend_options& options,
                                                 std::string& error) {
    std::unique_ptr<sdl_backend> b(new sdl_backend());
    b->_impl = std::make_unique<impl>();
    b->_headless = options.headless;
    b->_width = options.width;
    b->_height = options.height;
    impl& im = *b->_impl;
    if (options.headless) {
        im.surface = SDL_CreateRGBSurfaceWithFormat(0, options.width, options.height, 32,
                                                    SDL_PIXELFORMAT_ABGR8888);
        im.renderer = im.surface != nullptr ? SDL_CreateSoftwareRenderer(im.surface) : nullptr;
        if (im.renderer == nullptr) {
            error = std::string("Could not create the off-screen renderer: ") + SDL_GetError();
            return nullptr;
        }
    } else {
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            error = std::string("Could not open a display: ") + SDL_GetError();
            return nullptr;
        }
        im.video_started = true;
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (options.fullscreen) {
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        }
        im.window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                     SDL_WINDOWPOS_CENTERED, options.width, options.height, flags);
        if (im.window == nullptr) {
            error = std::string("Could not open a window: ") + SDL_GetError();
            return nullptr;
        }
        Uint32 rflags = SDL_RENDERER_ACCELERATED | (options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
        im.renderer = SDL_CreateRenderer(im.window, -1, rflags);
        if (im.renderer == nullptr) {
            im.renderer = SDL_CreateRenderer(im.window, -1, SDL_RENDERER_SOFTWARE);
        }
        if (im.renderer == nullptr) {
            error = std::string("Could not create a renderer: ") + SDL_GetError();
            return nullptr;
        }
        // With high-DPI the output has more pixels than the window has points: a window 1280
        // points wide on a 2x display gives a _width of 2560. From here on _width and _height are
        // pixels.
        SDL_GetRendererOutputSize(im.renderer, &b->_width, &b->_height);
        if (!options.icon.empty()) {
            set_window_icon(im.window, options.icon);
        }
        im.touch_only = platform_is_phone();
        im.pump.open_gamepads();
        // The callbacks hold a plain pointer. It stays valid when the unique_ptr is moved, as the
        // object itself does not move, and the pump that owns the callbacks is a part of it.
        // on_background is looked up at each call, so it may be set after create returns.
        sdl_backend* self = b.get();
        im.pump.on_resized = [self] { self->update_drawable_size(); };
        im.pump.on_pause_changed = [self](bool paused) {
            if (self->on_background) {
                self->on_background(paused);
            }
        };
    }
    // The renderer obtained is asked, not the options: the software fallback above is requested
    // without vsync, so _vsync can be false although vsync was wanted. Zeroed flags stand if the
    // query fails.
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(im.renderer, &info);
    const bool software = (info.flags & SDL_RENDERER_SOFTWARE) != 0 || options.headless;
    im.painter = std::make_unique<sdl_painter>(im.renderer, software);
    b->_vsync = !options.headless && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    im.painter->set_size(b->_width, b->_height);
    return b;
}

sdl_backend::~sdl_backend() {
    // Otherwise read_drawn_frame would go on using a destroyed back-end.
    if (g_last_drawn == this) {
        g_last_drawn = nullptr;
    }
    if (!_impl) {
        return;
    }
    // Textures outlive the renderer (pictures in reskin slots): drop their uploaded copies first.
    _impl->focus_ring.reset();
    release_all_native_textures();
    // The painter goes while its renderer still exists, because it keeps textures made by it. The
    // surface and the window, which the renderer draws into, follow after it.
    _impl->painter.reset();
    if (_impl->renderer != nullptr) {
        SDL_DestroyRenderer(_impl->renderer);
    }
    if (_impl->surface != nullptr) {
        SDL_FreeSurface(_impl->surface);
    }
    if (_impl->window != nullptr) {
        SDL_DestroyWindow(_impl->window);
    }
    if (_impl->video_started) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
}

bool sdl_backend::poll_events(world& w) {
    w.set_screen_size(_width, _height);
    if (_headless) {
        return true;
    }
    w.focus().set_enabled(!_impl->touch_only);
    int win_w = 1, win_h = 1;
    SDL_GetWindowSize(_impl->window, &win_w, &win_h);
    event_pump::geometry g;
    // Converts window points to pixels for the pump: 2560 pixels over 1280 points gives 2. The max
    // keeps a window reported as 0 wide from dividing by zero.
    g.pixels_per_point_x = static_cast<float>(_width) / static_cast<float>(std::max(1, win_w));
    g.pixels_per_point_y = static_cast<float>(_height) / static_cast<float>(std::max(1, win_h));
    g.width = _width;
    g.height = _height;
    const bool open = _impl->pump.poll(w.input(), g);
    // Polling can run on_resized, which changes _width and _height, so the world is told the size
    // again before it goes on with the frame.
    w.set_screen_size(_width, _height);
    return open;
}

void sdl_backend::update_drawable_size() {
    SDL_GetRendererOutputSize(_impl->renderer, &_width, &_height);
    _impl->painter->set_size(_width, _height);
    _redraw_forced = true;
}

void sdl_backend::toggle_fullscreen() {
    if (_headless) {
        return;
    }
    const Uint32 flags = is_fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (SDL_SetWindowFullscreen(_impl->window, flags) != 0) {
        log_error(std::string("Could not switch full screen: ") + SDL_GetError());
        return;
    }
    update_drawable_size();
}

bool sdl_backend::is_fullscreen() const {
    // SDL's desktop full-screen value has more than one bit and shares one with
    // SDL_WINDOW_FULLSCREEN, so the whole mask is compared; a test for non-zero would also accept
    // the other mode.
    return !_headless && (SDL_GetWindowFlags(_impl->window) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
                             SDL_WINDOW_FULLSCREEN_DESKTOP;
}

std::uint64_t sdl_backend::signature_of(world& w) {
    w.update_transforms();
    frame_signature& signature = _impl->signed_frame;
    signature.reset(_width, _height, true);
    w.draw_all(signature);
    // The ring is drawn by draw_focus_ring and is not among the kept calls, so its bounds are
    // hashed here; without this, moving the focus alone might not bring a new frame.
    if (const auto ring = w.focus().ring_bounds()) {
        signature.add(*ring);
    }
    _impl->signed_frame_fresh = true;
    return signature.value();
}

bool sdl_backend::wants_frame(world& w) {
    if (_headless) {
        return _capture_requested;
    }
    // Computed before the flags are looked at, since present stores this value as the shown one
    // even when the redraw was forced.
    _next_signature = signature_of(w);
    return _redraw_forced || _capture_requested || _next_signature != _shown_signature;
}

void sdl_backend::draw(world& w) {
    if (w.scene_load_count() != _drawn_scene) {
        // Baked copies fit the sizes and tints of the scene that went.
        release_all_baked_copies();
        _impl->painter->release_spares();
        _drawn_scene = w.scene_load_count();
    }
    _impl->painter->begin_frame(w.frame_count());
    // The kept calls serve one draw. Clearing the flag makes a second draw before the next signing
    // ask the world again.
    if (_impl->signed_frame_fresh) {
        _impl->signed_frame.replay(*_impl->painter);
        _impl->signed_frame_fresh = false;
    } else {
        w.draw_all(*_impl->painter);
    }
    draw_focus_ring(w);
    _capture_requested = false;
    _drawn_this_frame = true;
    g_last_drawn = this;
}

void sdl_backend::draw_focus_ring(const world& w) {
    const auto bounds = w.focus().ring_bounds();
    if (!bounds) {
        return;
    }
    if (!_impl->focus_ring) {
        _impl->focus_ring = resources::load_sprite(focus_ring_picture);
    }
    if (is_empty(_impl->focus_ring)) {
        return;
    }
    const texture& tex = *_impl->focus_ring->get_texture();
    // The ring grows with the window, and stands a little outside what it marks.
    const float scale =
        std::clamp(static_cast<float>(std::min(_width, _height)) / 720.0f, 0.5f, 2.0f);
    // In a 1280x720 window scale is 1, so border_px is 24 and out is 10.8. Bounds with x 100 and w
    // 200 become r.x 89 and r.w 222, b is 24, and the column edges px fall at 89, 113, 287 and
    // 311.
    const float border_px = focus_ring_border * 0.75f * scale;
    const float out = border_px * 0.45f;
    const rect r{std::round(bounds->x - out), std::round(bounds->y - out),
                 std::round(bounds->w + 2 * out), std::round(bounds->h + 2 * out)};
    // Whole pixels, so that corners and edges meet without a seam.
    const float b = std::floor(std::min({border_px, r.w * 0.5f, r.h * 0.5f}));
    // Source cuts stay in texels whatever the window size: a picture 96 texels wide would be cut
    // at 0, 32, 64 and 96.
    const float tb = focus_ring_border;
    const float tw = static_cast<float>(tex.width()), th = static_cast<float>(tex.height());
    // Columns and rows of the nine-slice, in window pixels and in texels.
    const float px[4] = {r.x, r.x + b, r.x + r.w - b, r.x + r.w};
    const float py[4] = {r.y, r.y + b, r.y + r.h - b, r.y + r.h};
    const float tx[4] = {0.0f, tb, tw - tb, tw};
    const float ty[4] = {0.0f, tb, th - tb, th};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            if (row == 1 && col == 1) {
                continue;  // the middle stays clear: the ring frames, it does not cover
            }
            const float w = px[col + 1] - px[col], h = py[row + 1] - py[row];
            // On a small target b is at most half the side, so the middle strip can shrink to
            // nothing: with r.w 30 and b 15, both inner edges meet and that column is skipped.
            if (w <= 0.0f || h <= 0.0f) {
                continue;
            }
            // Local y grows upwards, as everywhere in the engine: flip onto window rows.
            const affine2d to_pixels{1.0f, 0.0f, 0.0f, -1.0f, px[col], py[row + 1]};
            _impl->painter->draw_texture(
                tex, rect{tx[col], ty[row], tx[col + 1] - tx[col], ty[row + 1] - ty[row]},
                vec2{w, h}, vec2{0.0f, 0.0f}, to_pixels, white);
        }
    }
}

void sdl_backend::present() {
    _impl->signed_frame_fresh = false;  // what runs after the present may change the world
    // draw sets _drawn_this_frame, so a frame that was skipped leaves the window's picture and
    // _shown_signature as they are.
    _presented = _drawn_this_frame && !_headless;
    if (_presented) {
        SDL_RenderPresent(_impl->renderer);
        _shown_signature = _next_signature;
        _redraw_forced = false;
        if (after_first_present) {
            // Moved out and cleared before the call, so it runs once, and the callback may set a
            // new one for the next present without losing it.
            auto once = std::move(after_first_present);
            after_first_present = nullptr;
            once();
        }
    }
    _drawn_this_frame = false;
}

// Reads the renderer's current target into tightly packed rows of _width * 4 bytes. In a window
// this has to come before the present, after which SDL no longer guarantees the back buffer's
// contents.
picture sdl_backend::read_frame() const {
    picture out;
    out.width = _width;
    out.height = _height;
    out.rgba.resize(static_cast<std::size_t>(_width) * _height * 4);
    SDL_RenderReadPixels(_impl->renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, out.rgba.data(),
                         _width * 4);
    return out;
}

picture sdl_backend::capture(world& w) {
    w.set_screen_size(_width, _height);
    w.update_transforms();
    draw(w);
    // Undoes the mark that draw made, so a capture does not by itself cause the next present to
    // show a frame.
    _drawn_this_frame = false;
    return read_frame();
}

void sdl_backend::resize(world& w, int width, int height) {
    if (_headless) {
        // The new surface and renderer are made before the old ones are touched, so a failure
        // leaves the back-end working at its old size.
        SDL_Surface* surface =
            SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ABGR8888);
        SDL_Renderer* renderer = surface != nullptr ? SDL_CreateSoftwareRenderer(surface) : nullptr;
        if (renderer == nullptr) {
            log_error(std::string("Could not resize the off-screen renderer: ") + SDL_GetError());
            if (surface != nullptr) {
                SDL_FreeSurface(surface);
            }
            return;
        }
        release_all_native_textures();
        // The painter's kept copies belong to the old renderer: they go before it does.
        _impl->painter.reset();
        SDL_DestroyRenderer(_impl->renderer);
        SDL_FreeSurface(_impl->surface);
        _impl->surface = surface;
        _impl->renderer = renderer;
        _impl->painter = std::make_unique<sdl_painter>(renderer, true);
        _width = width;
        _height = height;
    } else {
        // A window of a given size is a window: in full screen the size would not change.
        if (is_fullscreen()) {
            SDL_SetWindowFullscreen(_impl->window, 0);
        }
        SDL_SetWindowSize(_impl->window, width, height);
        // SDL takes the window size in points, so the pixel size is read back from the renderer
        // instead of taken from the arguments.
        SDL_GetRendererOutputSize(_impl->renderer, &_width, &_height);
    }
    _impl->painter->set_size(_width, _height);
    w.set_screen_size(_width, _height);
}

// Gives an empty picture when no back-end has drawn yet or the last one to draw is gone.
picture read_drawn_frame() {
    return g_last_drawn != nullptr ? g_last_drawn->read_frame() : picture{};
}

}  // namespace engine
