/*
 * Picks the world's map from canvas units to window pixels and reads the scale from it.
 */
#include "engine/ui/canvas.hpp"

#include <cmath>

#include "engine/core/world.hpp"

namespace engine {

affine2d canvas::view(const world& w) const {
    return mode == scaling::with_design ? w.design_to_pixels() : w.unit_to_pixels();
}

float canvas::pixels_per_unit() const {
    return std::fabs(view(get_world()).a);
}

}  // namespace engine
