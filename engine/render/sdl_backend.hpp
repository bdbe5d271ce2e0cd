#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/core/world.hpp"
#include "engine/platform/picture.hpp"

namespace engine {

struct backend_options {
    int width = 1280;  // pixels
    int height = 720;  // pixels
    /// Off-screen software drawing: no display, no window, frames drawn only when read.
    bool headless = false;
    bool fullscreen = false;
    bool vsync = true;
    std::string title = "Memory";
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

    bool wants_frame() const override;
    void draw(world& w) override;
    void present() override;

    /// Asks that the next frame be drawn so that it can be read back.
    void request_capture() { _capture_requested = true; }
    /// The last drawn frame, top row first.
    picture read_frame() const;
    /// Draws the world now and returns the frame (tests and screenshots).
    picture capture(world& w);

    bool is_headless() const { return _headless; }
    int width() const { return _width; }
    int height() const { return _height; }
    /// Changes the drawn size (headless surface or window).
    void resize(world& w, int width, int height);

    /// Called with true when the app goes to the background and false when it returns.
    std::function<void(bool)> on_background;

    struct impl;

  private:
    sdl_backend() = default;
    std::unique_ptr<impl> _impl;
    bool _headless = false;
    bool _capture_requested = false;
    bool _drawn_this_frame = false;
    int _width = 0;
    int _height = 0;
};

}  // namespace engine
