#pragma once

#include "engine/core/drawable.hpp"
#include "engine/core/object.hpp"

namespace engine {

/// The root of a UI: its children are laid out in canvas units, origin at the window's centre,
/// y up. It either scales with the scene's design canvas or keeps one unit per window pixel.
class canvas : public component, public view_provider {
  public:
    enum class scaling { with_design, one_unit_per_pixel };

    scaling mode = scaling::with_design;
    /// Canvases with a higher order are drawn on top and take presses first.
    draw_order_value sort_order{0};
    bool enabled = true;

    canvas() = default;
    explicit canvas(scaling m, int order = 0) : mode(m), sort_order(order) {}

    void awake() override { owner().set_view_provider(this); }
    affine2d view(const world& w) const override;
    /// Window pixels per canvas unit.
    float pixels_per_unit() const;
};

}  // namespace engine
