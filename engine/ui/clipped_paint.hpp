#pragma once

#include <optional>

#include "engine/core/drawable.hpp"

namespace engine {

/// Draws like painter::draw_texture, cut to `clip` (window pixels) when one is given: the part
/// outside is neither drawn nor sampled. Only maps without rotation are cut (UI rectangles);
/// others are drawn whole.
void draw_texture_clipped(painter& p, const texture& tex, rect source, vec2 size, vec2 pivot,
                          const affine2d& to_pixels, color tint, const std::optional<rect>& clip);

/// Fills like painter::fill_rect, cut to `clip` the same way.
void fill_rect_clipped(painter& p, vec2 size, vec2 pivot, const affine2d& to_pixels, color tint,
                       const std::optional<rect>& clip);

}  // namespace engine
