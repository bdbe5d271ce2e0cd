#pragma once

// Back-end only: the SDL side of a texture. Game code never includes this header.

#include <SDL.h>

#include <cstdint>

#include "engine/render/texture.hpp"

namespace engine {

struct texture::native_cache {
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* uploaded = nullptr;
    std::uint64_t revision = 0;
    // A copy scaled once to the size it is drawn at, for software drawing of large pictures.
    SDL_Texture* scaled = nullptr;
    int scaled_w = 0;
    int scaled_h = 0;
    int requested_w = 0;
    int requested_h = 0;
    int stable_frames = 0;
};

void destroy_native(texture::native_cache& cache);
void track_texture(texture* tex);
void untrack_texture(texture* tex);
/// Frees the uploaded copies of every texture (the renderer is going away).
void release_all_native_textures();

}  // namespace engine
