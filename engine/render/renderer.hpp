#pragma once

#include "engine/core/drawable.hpp"
#include "engine/render/material.hpp"

namespace engine {

/// A world renderer: drawn when switched on, tinted through its material.
class renderer : public drawable {
  public:
    bool enabled = true;
    /// Order among world renderers; ties are drawn in scene-tree order.
    draw_order_value order{0};
    material mat = material::with_color(white);

    int sorting_order() const override { return order; }
    material& get_material() { return mat; }
};

}  // namespace engine
