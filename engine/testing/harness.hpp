#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/formats/picture.hpp"
#include "engine/render/sdl_backend.hpp"

namespace engine::testing {

/// A headless world for tests: fixed dt, frames drawn only when read, log lines captured.
class harness {
  public:
    explicit harness(int width = 1280, int height = 720, float dt = 1.0f / 60.0f);
    ~harness();
    harness(const harness&) = delete;
    harness& operator=(const harness&) = delete;

    world& get_world() { return *_world; }
    sdl_backend& backend() { return *_backend; }
    const log_capture& log() const { return _log; }
    log_capture& log() { return _log; }
    float frame_dt() const { return _dt; }
    void set_frame_dt(float dt) { _dt = dt; }

    /// Loads a registered scene at once; false for an unknown name.
    bool load(const std::string& scene);
    /// Steps `frames` frames of the fixed dt.
    void step(int frames = 1);
    /// Steps frames until at least `seconds` of game time have passed.
    void advance(double seconds);
    /// Presses the centre of the object's collider or UI rectangle and steps one frame; false
    /// (and no frame) when the object takes no press.
    bool click(object& o);
    /// Clicks a window pixel (the press and its release) and steps one frame.
    void click_at(vec2 pixel);
    /// The back key goes down in the next frame, which is stepped.
    void press_back();
    /// Draws the current state and reads the frame back (top row first).
    picture capture();
    /// Changes the window size.
    void resize(int width, int height);

    /// An object of the active scene by path ("board/#3/card_ui").
    object* find(const std::string& path);

  private:
    std::unique_ptr<world> _world;
    std::unique_ptr<sdl_backend> _backend;
    log_capture _log;
    float _dt;
};

}  // namespace engine::testing
