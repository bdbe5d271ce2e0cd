#pragma once

// The baseline: a bare SDL software-renderer loop that draws given textured quads, nothing else.

#include <memory>
#include <vector>

#include "engine/core/color.hpp"
#include "engine/core/math.hpp"
#include "engine/platform/picture.hpp"

namespace bench {

struct quad {
    int texture = 0;   // index into the loop's textures
    engine::rect dst;  // window pixels, top-left origin
    engine::color tint = engine::white;
};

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
