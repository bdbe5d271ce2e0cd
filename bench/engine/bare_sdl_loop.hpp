#pragma once

// The baseline: a bare SDL software-renderer loop that draws given textured quads, nothing else,
// as a careful SDL programmer would: each picture scaled once to the size it is drawn at with
// its tint baked in, and opaque pictures copied without blending.

#include <memory>
#include <vector>

#include "engine/core/color.hpp"
#include "engine/core/math.hpp"
#include "engine/core/world.hpp"
#include "engine/formats/picture.hpp"
#include "engine/render/sdl_backend.hpp"

namespace bench {

struct quad {
    int texture = 0;   // index into the loop's textures
    engine::rect dst;  // window pixels, top-left origin
    engine::color tint = engine::white;
};

/// A world on the headless back-end with a scene loaded, stepped at a fixed frame time.
struct headless_world {
    static constexpr float frame_dt = 1.0f / 60.0f;  // seconds
    std::unique_ptr<engine::sdl_backend> backend;
    std::unique_ptr<engine::world> world;

    headless_world(int width, int height, const std::string& scene);
    /// One frame, drawn as when something reads it.
    void frame();
    void frames(int n);
};

/// What one frame of a world draws: its textured quads, the pictures they use, its plain
/// rectangles (which the baseline leaves out).
struct recorded_frame {
    std::vector<quad> quads;
    std::vector<engine::picture> pictures;
    int plain_rects = 0;
};

/// Draws the world once into a recorder, so that the baseline draws exactly the same quads.
recorded_frame record_frame(engine::world& w, int width, int height);

class bare_sdl_loop {
  public:
    bare_sdl_loop(int width, int height, const std::vector<engine::picture>& textures);
    ~bare_sdl_loop();
    /// Clears and draws every quad once.
    void draw(const std::vector<quad>& quads);

  private:
    struct impl;
    std::unique_ptr<impl> _impl;
};

}  // namespace bench
