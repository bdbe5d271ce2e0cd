#pragma once

#include <optional>

#include "engine/render/renderer.hpp"
#include "engine/render/texture.hpp"

namespace engine {

/// Draws a sprite at its own size (or a set size) times the object's scale, tinted by "_Color".
class sprite_renderer : public renderer {
  public:
    sprite_ptr sprite_ref;
    /// Drawn size in units; the sprite's own size when unset.
    std::optional<vec2> size;
    /// Drawn only while the object's accumulated turn shows its front (single-sided faces).
    bool single_sided = true;

    sprite_renderer() = default;
    explicit sprite_renderer(sprite_ptr s, int draw_order = 0) : sprite_ref(std::move(s)) {
        order = draw_order;
    }

    void set_sprite(sprite_ptr s) { sprite_ref = std::move(s); }
    const sprite_ptr& get_sprite() const { return sprite_ref; }

    void draw(painter& p) const override;
};

}  // namespace engine
