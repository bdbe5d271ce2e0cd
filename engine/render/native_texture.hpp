#pragma once

// Back-end only: the SDL side of a texture. Game code never includes this header.

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "engine/render/texture.hpp"

namespace engine {

/// A copy of a picture scaled to one drawn size with one tint baked in, for software drawing:
/// copying it texel for texel costs far less than scaling and modulating every frame.
struct baked_copy {
    int w = 0;                    // pixels
    int h = 0;                    // pixels
    std::uint32_t tint = 0;       // R, G, B, A bytes
    SDL_Texture* copy = nullptr;  // null until the request has held for a few frames
    std::uint64_t last_frame = 0;
    int frames_seen = 0;
};

struct texture::native_cache {
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* uploaded = nullptr;
    std::uint64_t revision = 0;
    bool opaque = false;            // every texel's alpha is 255: drawn without blending
    std::vector<baked_copy> baked;  // a few, reused; emptied when the pixels change
};

void destroy_native(texture::native_cache& cache);
/// Frees a texture's baked copies (a new scene draws other sizes and tints).
void destroy_baked(texture::native_cache& cache);
/// Frees the baked copies of every texture.
void release_all_baked_copies();
void track_texture(texture* tex);
void untrack_texture(texture* tex);
/// Frees the uploaded copies of every texture (the renderer is going away).
void release_all_native_textures();

}  // namespace engine
