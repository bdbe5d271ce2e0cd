#pragma once

#include "engine/render/texture.hpp"
#include "engine/ui/ui_element.hpp"

namespace engine {

/// A UI picture filling its rectangle (or a plain tinted rectangle when it has no sprite).
class image : public ui_graphic {
  public:
    /// How the picture fills the rectangle: stretched whole, or as a nine-slice whose corners
    /// keep their size and whose edges and middle stretch (a panel of any size from one frame).
    enum class fill { simple, sliced };

    /// The corners of a sliced picture, in texels from each side of the sprite.
    struct slice_border {
        float left = 0.0f;
        float bottom = 0.0f;
        float right = 0.0f;
        float top = 0.0f;
    };

    sprite_ptr sprite_ref;
    /// Keeps the picture's proportions inside the rectangle (simple fill).
    bool preserve_aspect = false;
    fill type = fill::simple;
    slice_border border;
    /// Canvas units a border texel takes; corners shrink together when the rectangle is smaller
    /// than two of them.
    float border_scale = 1.0f;
    /// False draws nothing while there is no sprite, instead of a tinted rectangle (a preview
    /// frame waiting for its picture).
    bool fill_when_empty = true;

    image() = default;
    explicit image(sprite_ptr s, color c = white) : sprite_ref(std::move(s)) { tint = c; }

    void set_sprite(sprite_ptr s) { sprite_ref = std::move(s); }
    const sprite_ptr& get_sprite() const { return sprite_ref; }
    /// Makes the image a nine-slice of its sprite with the same border on every side.
    void set_sliced(float border_texels, float scale = 1.0f) {
        type = fill::sliced;
        border = {border_texels, border_texels, border_texels, border_texels};
        border_scale = scale;
    }

    void draw(painter& p) const override;

  private:
    void draw_sliced(painter& p, const affine2d& m, const std::optional<rect>& clip) const;
};

}  // namespace engine
