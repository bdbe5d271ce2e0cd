#pragma once

#include "engine/render/texture.hpp"
#include "engine/ui/ui_element.hpp"

namespace engine {

/// A UI picture filling its rectangle (or a plain tinted rectangle when it has no sprite).
class image : public ui_graphic {
  public:
    sprite_ptr sprite_ref;
    /// Keeps the picture's proportions inside the rectangle.
    bool preserve_aspect = false;

    image() = default;
    explicit image(sprite_ptr s, color c = white) : sprite_ref(std::move(s)) { tint = c; }

    void set_sprite(sprite_ptr s) { sprite_ref = std::move(s); }
    const sprite_ptr& get_sprite() const { return sprite_ref; }

    void draw(painter& p) const override;
};

}  // namespace engine
