#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/world.hpp"
#include "engine/formats/picture.hpp"

namespace engine {

struct backend_options {
    int width = 1280;  // pixels
    int height = 720;  // pixels
    /// Off-screen software drawing: no display, no window, frames drawn only when read.
    bool headless = false;
    bool fullscreen = false;
    bool vsync = true;
    std::string title = "Memory";
    /// A PNG under the data path shown as the window's icon; empty for none.
    std::string icon;
};

/// The SDL side of the engine: a window with an accelerated renderer, or a software renderer on
/// an off-screen surface. Both draw the same frame.
class sdl_backend final : public frame_output {
  public:
    /// Null with `error` set when SDL cannot provide the window or renderer.
    static std::unique_ptr<sdl_backend> create(const backend_options& options, std::string& error);
    ~sdl_backend() override;

    /// Moves the window's pending events into the world's input; false once the window closed.
    bool poll_events(world& w);

    bool wants_frame(world& w) override;
    void draw(world& w) override;
    void present() override;

    /// Asks that the next frame be drawn so that it can be read back.
    void request_capture() { _capture_requested = true; }
    /// True when the last step presented a frame.
    bool presented() const { return _presented; }
    /// True when presenting waits for the display's refresh, which paces the loop.
    bool presents_with_vsync() const { return _vsync; }
    /// The last drawn frame, top row first.
    picture read_frame() const;
    /// Draws the world now and returns the frame (tests and screenshots).
    picture capture(world& w);

    bool is_headless() const { return _headless; }
    int width() const { return _width; }
    int height() const { return _height; }
    /// Changes the drawn size (headless surface or window).
    void resize(world& w, int width, int height);

    /// Switches between a window and full screen on the desktop (nothing headless).
    void toggle_fullscreen();
    bool is_fullscreen() const;

    /// Called once, right after the first frame is shown: start-up work that need not delay it
    /// (opening the sound device).
    std::function<void()> after_first_present;

    /// Called with true when the game should pause (the app went to the background, the window
    /// was minimised or lost focus) and with false when it returns.
    std::function<void(bool)> on_background;

    struct impl;

  private:
    sdl_backend() = default;
    void update_drawable_size();
    void draw_focus_ring(const world& w);
    std::uint64_t signature_of(world& w);
    std::unique_ptr<impl> _impl;
    bool _headless = false;
    bool _capture_requested = false;
    bool _drawn_this_frame = false;
    bool _presented = false;
    bool _vsync = false;
    // A window draws a frame only when it would differ from the one shown, or was exposed.
    bool _redraw_forced = true;
    std::uint64_t _shown_signature = 0;
    std::uint64_t _next_signature = 0;
    std::uint64_t _drawn_scene = 0;
    int _width = 0;
    int _height = 0;
};

/// The frame drawn last by any back-end, top row first: what a routine waiting for the end of
/// the frame reads back (a capture of the window). An empty picture when none has drawn yet.
picture read_drawn_frame();

}  // namespace engine
