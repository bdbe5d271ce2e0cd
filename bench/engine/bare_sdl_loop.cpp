#include "bare_sdl_loop.hpp"

#include <SDL.h>

#include <cmath>

namespace bench {

struct bare_sdl_loop::impl {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::vector<SDL_Texture*> textures;
};

bare_sdl_loop::bare_sdl_loop(int width, int height, const std::vector<engine::picture>& pictures)
    : _impl(std::make_unique<impl>()) {
    _impl->surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ABGR8888);
    _impl->renderer = SDL_CreateSoftwareRenderer(_impl->surface);
    for (const auto& p : pictures) {
        SDL_Texture* t = SDL_CreateTexture(_impl->renderer, SDL_PIXELFORMAT_ABGR8888,
                                           SDL_TEXTUREACCESS_STATIC, p.width, p.height);
        SDL_UpdateTexture(t, nullptr, p.rgba.data(), p.width * 4);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
        _impl->textures.push_back(t);
    }
}

bare_sdl_loop::~bare_sdl_loop() {
    for (SDL_Texture* t : _impl->textures) {
        SDL_DestroyTexture(t);
    }
    SDL_DestroyRenderer(_impl->renderer);
    SDL_FreeSurface(_impl->surface);
}

void bare_sdl_loop::draw(const std::vector<quad>& quads) {
    SDL_SetRenderDrawColor(_impl->renderer, 0, 0, 0, 255);
    SDL_RenderClear(_impl->renderer);
    for (const quad& q : quads) {
        SDL_Texture* t = _impl->textures[static_cast<std::size_t>(q.texture)];
        SDL_SetTextureColorMod(t, static_cast<Uint8>(q.tint.r * 255),
                               static_cast<Uint8>(q.tint.g * 255),
                               static_cast<Uint8>(q.tint.b * 255));
        SDL_SetTextureAlphaMod(t, static_cast<Uint8>(q.tint.a * 255));
        const SDL_FRect dst{q.dst.x, q.dst.y, q.dst.w, q.dst.h};
        SDL_RenderCopyF(_impl->renderer, t, nullptr, &dst);
    }
}

}  // namespace bench
