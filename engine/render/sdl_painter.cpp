#include "engine/render/sdl_painter.hpp"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

Uint8 channel(float v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Software drawing of a large picture is costly when scaled every frame; a picture drawn at the
// same size for a few frames is scaled once and then copied texel for texel.
constexpr int scaled_copy_min_texels = 128 * 128;
constexpr int scaled_copy_stable_draws = 3;

}  // namespace

void sdl_painter::begin_frame() {
    SDL_SetRenderDrawColor(_renderer, 0, 0, 0, 255);
    SDL_RenderClear(_renderer);
}

SDL_Texture* sdl_painter::upload(const texture& tex) {
    auto* cache = tex.native();
    if (cache == nullptr || cache->renderer != _renderer) {
        auto fresh = std::make_unique<texture::native_cache>();
        fresh->renderer = _renderer;
        const_cast<texture&>(tex).set_native(std::move(fresh));
        cache = tex.native();
    }
    if (cache->uploaded == nullptr || cache->revision != tex.revision()) {
        if (cache->uploaded == nullptr) {
            cache->uploaded =
                SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC,
                                  tex.width(), tex.height());
            if (cache->uploaded == nullptr) {
                return nullptr;
            }
            SDL_SetTextureBlendMode(cache->uploaded, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(cache->uploaded, SDL_ScaleModeLinear);
        }
        SDL_UpdateTexture(cache->uploaded, nullptr, tex.pixels().data(), tex.width() * 4);
        cache->revision = tex.revision();
        const_cast<texture&>(tex).drop_pixels();
        if (cache->scaled != nullptr) {
            SDL_DestroyTexture(cache->scaled);
            cache->scaled = nullptr;
        }
    }
    return cache->uploaded;
}

SDL_Texture* sdl_painter::scaled_copy(const texture& tex, int w, int h) {
    auto* cache = tex.native();
    if (cache->requested_w != w || cache->requested_h != h) {
        cache->requested_w = w;
        cache->requested_h = h;
        cache->stable_frames = 0;
        return nullptr;
    }
    if (cache->scaled != nullptr && cache->scaled_w == w && cache->scaled_h == h) {
        return cache->scaled;
    }
    if (++cache->stable_frames < scaled_copy_stable_draws) {
        return nullptr;
    }
    // Scaled once through a render target, from the uploaded copy (the pixels may be gone).
    SDL_Texture* out =
        SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (out == nullptr) {
        return nullptr;
    }
    SDL_Texture* previous = SDL_GetRenderTarget(_renderer);
    if (SDL_SetRenderTarget(_renderer, out) != 0) {
        SDL_DestroyTexture(out);
        return nullptr;
    }
    SDL_SetRenderDrawColor(_renderer, 0, 0, 0, 0);
    SDL_RenderClear(_renderer);
    SDL_SetTextureBlendMode(cache->uploaded, SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(cache->uploaded, 255, 255, 255);
    SDL_SetTextureAlphaMod(cache->uploaded, 255);
    SDL_RenderCopy(_renderer, cache->uploaded, nullptr, nullptr);
    SDL_SetTextureBlendMode(cache->uploaded, SDL_BLENDMODE_BLEND);
    SDL_SetRenderTarget(_renderer, previous);
    SDL_SetTextureBlendMode(out, SDL_BLENDMODE_BLEND);
    if (cache->scaled != nullptr) {
        SDL_DestroyTexture(cache->scaled);
    }
    cache->scaled = out;
    cache->scaled_w = w;
    cache->scaled_h = h;
    return out;
}

void sdl_painter::draw_texture(const texture& tex, rect source, vec2 size, vec2 pivot,
                               const affine2d& m, color tint) {
    if (tint.a <= 0.0f || size.x == 0.0f || size.y == 0.0f) {
        return;
    }
    SDL_Texture* sdl_tex = upload(tex);
    if (sdl_tex == nullptr) {
        return;
    }
    const float x0 = -pivot.x * size.x, x1 = x0 + size.x;
    const float y0 = -pivot.y * size.y, y1 = y0 + size.y;
    const SDL_Rect src{static_cast<int>(source.x), static_cast<int>(source.y),
                       static_cast<int>(source.w), static_cast<int>(source.h)};
    const Uint8 r = channel(tint.r), g = channel(tint.g), b = channel(tint.b), a = channel(tint.a);

    const bool axis_aligned = std::fabs(m.b) < 1e-4f && std::fabs(m.c) < 1e-4f;
    if (axis_aligned) {
        const vec2 p0 = m.apply({x0, y1});  // the top-left corner when nothing is mirrored
        const vec2 p1 = m.apply({x1, y0});
        SDL_FRect dst{std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::fabs(p1.x - p0.x),
                      std::fabs(p1.y - p0.y)};
        if (dst.w < 0.5f || dst.h < 0.5f) {
            return;
        }
        int flip = SDL_FLIP_NONE;
        if (p1.x < p0.x) {
            flip |= SDL_FLIP_HORIZONTAL;
        }
        if (p1.y < p0.y) {
            flip |= SDL_FLIP_VERTICAL;
        }
        SDL_Texture* drawn = sdl_tex;
        const SDL_Rect* drawn_src = &src;
        const bool whole =
            src.x == 0 && src.y == 0 && src.w == tex.width() && src.h == tex.height();
        if (_software && whole && flip == SDL_FLIP_NONE &&
            tex.width() * tex.height() >= scaled_copy_min_texels) {
            const int w = static_cast<int>(std::lround(dst.w));
            const int h = static_cast<int>(std::lround(dst.h));
            if ((w != tex.width() || h != tex.height())) {
                if (SDL_Texture* scaled = scaled_copy(tex, w, h)) {
                    drawn = scaled;
                    drawn_src = nullptr;
                    dst = {std::round(dst.x), std::round(dst.y), static_cast<float>(w),
                           static_cast<float>(h)};
                }
            }
        }
        SDL_SetTextureColorMod(drawn, r, g, b);
        SDL_SetTextureAlphaMod(drawn, a);
        SDL_RenderCopyExF(_renderer, drawn, drawn_src, &dst, 0.0, nullptr,
                          static_cast<SDL_RendererFlip>(flip));
        return;
    }
    // Rotated or sheared quads go through the geometry path, exact for any affine map.
    const float tw = static_cast<float>(tex.width()), th = static_cast<float>(tex.height());
    const float u0 = source.x / tw, u1 = (source.x + source.w) / tw;
    const float v0 = source.y / th, v1 = (source.y + source.h) / th;
    const SDL_Color col{r, g, b, a};
    const vec2 tl = m.apply({x0, y1}), tr = m.apply({x1, y1}), br = m.apply({x1, y0}),
               bl = m.apply({x0, y0});
    const SDL_Vertex verts[4] = {{{tl.x, tl.y}, col, {u0, v0}},
                                 {{tr.x, tr.y}, col, {u1, v0}},
                                 {{br.x, br.y}, col, {u1, v1}},
                                 {{bl.x, bl.y}, col, {u0, v1}}};
    static constexpr int indices[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(_renderer, sdl_tex, verts, 4, indices, 6);
}

void sdl_painter::fill_rect(vec2 size, vec2 pivot, const affine2d& m, color tint) {
    if (tint.a <= 0.0f) {
        return;
    }
    const float x0 = -pivot.x * size.x, x1 = x0 + size.x;
    const float y0 = -pivot.y * size.y, y1 = y0 + size.y;
    const SDL_Color col{channel(tint.r), channel(tint.g), channel(tint.b), channel(tint.a)};
    const vec2 tl = m.apply({x0, y1}), tr = m.apply({x1, y1}), br = m.apply({x1, y0}),
               bl = m.apply({x0, y0});
    const SDL_Vertex verts[4] = {{{tl.x, tl.y}, col, {0, 0}},
                                 {{tr.x, tr.y}, col, {0, 0}},
                                 {{br.x, br.y}, col, {0, 0}},
                                 {{bl.x, bl.y}, col, {0, 0}}};
    static constexpr int indices[6] = {0, 1, 2, 0, 2, 3};
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(_renderer, nullptr, verts, 4, indices, 6);
}

}  // namespace engine
