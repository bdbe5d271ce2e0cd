#pragma once

#include "engine/formats/picture.hpp"

namespace Core {

/// The parts the store icons are made of, each a square of `IconRenderer::SIDE` pixels (RGBA,
/// straight alpha): the whole icon as a full square, the layer of the four colours and the layer of
/// the four pictures over transparency, both laid out as the whole icon is.
struct IconArt {
    engine::picture full;
    engine::picture background;
    engine::picture foreground;
    /// True for the scene's full square, which the launchers' legacy and desktop icons cut
    /// to their shapes; a studio's own picture keeps its outline there.
    bool full_square = true;
};

}  // namespace Core
