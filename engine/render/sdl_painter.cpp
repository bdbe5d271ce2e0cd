/*
 * Draws the engine's textured and plain quads through SDL renderer calls. A textured draw first
 * brings the texture's SDL copy up to date, then goes one of two ways: an axis-aligned quad is
 * copied as a rectangle, a turned or sheared one is drawn as two triangles. In software, a whole
 * unmirrored picture that keeps its size and tint over consecutive frames is scaled and tinted
 * once, and that copy is drawn from then on. Requests and their copies live in the texture's
 * native cache, evicted copies in the painter's spare list. begin_frame must come before a frame's
 * draws, since its number is what those requests are counted by.
 */
#include "engine/render/sdl_painter.hpp"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

Uint8 channel(float v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Software drawing scales and modulates every texel of every draw; a picture drawn at the same
// size and tint over a few frames is baked once and then copied texel for texel. A tint that
// moves (a fade) asks for a new copy each frame and is drawn the slow way instead.
constexpr int baked_stable_frames = 3;
// Counts every remembered request, including those still waiting for a copy.
constexpr std::size_t baked_per_texture = 6;

// Red ends up in the top byte and alpha in the lowest, the order in which baked() takes the tint
// apart again. White at alpha 128 packs to 0xFFFFFF80.
std::uint32_t pack(SDL_Color c) {
    return (std::uint32_t{c.r} << 24) | (std::uint32_t{c.g} << 16) | (std::uint32_t{c.b} << 8) |
           c.a;
}

// Steps through the alpha bytes alone, at offsets 3, 7, 11 and so on. An empty buffer counts as
// opaque.
bool all_opaque(const std::vector<unsigned char>& rgba) {
    for (std::size_t i = 3; i < rgba.size(); i += 4) {
        if (rgba[i] != 255) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Takes ownership of the copy. The list stays ordered oldest first, which is what makes slot 0 the
// one to destroy when it is full.
void sdl_painter::keep_spare(SDL_Texture* copy) {
    if (_spare_count == _spare.size()) {
        // The oldest spare goes; the rest move up.
        SDL_DestroyTexture(_spare[0].texture);
        // With eight spares, slots 1 to 7 move to 0 to 6, and the new copy then overwrites the
        // stale entry in slot 7.
        std::move(_spare.begin() + 1, _spare.end(), _spare.begin());
        --_spare_count;
    }
    int w = 0, h = 0;
    SDL_QueryTexture(copy, nullptr, nullptr, &w, &h);
    _spare[_spare_count++] = {copy, w, h};
}

// Slots at or past the count are not read, so their old pointers may stay behind once the count is
// zero.
void sdl_painter::release_spares() {
    for (std::size_t i = 0; i < _spare_count; ++i) {
        SDL_DestroyTexture(_spare[i].texture);
    }
    _spare_count = 0;
}

// Hands ownership to the caller, or returns null when no spare fits. The size must match exactly
// because a baked copy is drawn whole, texel for texel. Closing the gap keeps the list in order of
// age.
SDL_Texture* sdl_painter::take_spare(int w, int h) {
    for (std::size_t i = 0; i < _spare_count; ++i) {
        if (_spare[i].w == w && _spare[i].h == h) {
            SDL_Texture* found = _spare[i].texture;
            std::move(_spare.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                      _spare.begin() + static_cast<std::ptrdiff_t>(_spare_count),
                      _spare.begin() + static_cast<std::ptrdiff_t>(i));
            --_spare_count;
            return found;
        }
    }
    return nullptr;
}

void sdl_painter::begin_frame(std::uint64_t frame) {
    _frame = frame;
    SDL_SetRenderDrawColor(_renderer, 0, 0, 0, 255);
    SDL_RenderClear(_renderer);
}

// Returns the SDL texture holding the current pixels, or null when SDL cannot create one. Later
// steps of a draw rely on this having run, as they read tex.native() without a null check.
SDL_Texture* sdl_painter::upload(const texture& tex) {
    auto* cache = tex.native();
    // An SDL texture works only with the renderer that created it, so a cache made for another
    // renderer is replaced as a whole.
    if (cache == nullptr || cache->renderer != _renderer) {
        auto fresh = std::make_unique<texture::native_cache>();
        fresh->renderer = _renderer;
        fresh->baked.reserve(baked_per_texture);  // filled and reused, never grown mid-scene
        const_cast<texture&>(tex).set_native(std::move(fresh));
        cache = tex.native();
    }
    // A changed revision refills the existing SDL texture; only a missing one is created.
    if (cache->uploaded == nullptr || cache->revision != tex.revision()) {
        if (cache->uploaded == nullptr) {
            cache->uploaded =
                SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC,
                                  tex.width(), tex.height());
            if (cache->uploaded == nullptr) {
                return nullptr;
            }
            SDL_SetTextureScaleMode(cache->uploaded, SDL_ScaleModeLinear);
        }
        cache->opaque = all_opaque(tex.pixels());
        SDL_SetTextureBlendMode(cache->uploaded,
                                cache->opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_UpdateTexture(cache->uploaded, nullptr, tex.pixels().data(), tex.width() * 4);
        cache->revision = tex.revision();
        // SDL_UpdateTexture has copied the texels by now, so the memory can go if the texture is
        // able to reload them. The baked copies go too, because they were made from the earlier
        // pixels.
        const_cast<texture&>(tex).drop_pixels();
        destroy_baked(*cache);
    }
    return cache->uploaded;
}

// Returns null until the request has held long enough, and the caller then draws the upload. Asked
// for on frames 10, 11 and 12, a request counts 1, 2, 3 and is baked on frame 12; a gap before
// that restarts the count at 1. Once made, a copy is returned even after a gap.
SDL_Texture* sdl_painter::baked(const texture& tex, int w, int h, std::uint32_t tint) {
    auto& copies = tex.native()->baked;
    baked_copy* entry = nullptr;
    for (baked_copy& b : copies) {
        if (b.w == w && b.h == h && b.tint == tint) {
            entry = &b;
            break;
        }
    }
    if (entry == nullptr) {
        if (copies.size() < baked_per_texture) {
            copies.emplace_back();
            entry = &copies.back();
        } else {
            // A passing request (a card turning draws a new width each frame) gives way before
            // any baked copy, so that what comes to rest again finds its copy; then the request
            // seen longest ago.
            entry =
                &*std::min_element(copies.begin(), copies.end(), [](const auto& l, const auto& r) {
                    if ((l.copy == nullptr) != (r.copy == nullptr)) {
                        return l.copy == nullptr;
                    }
                    return l.last_frame < r.last_frame;
                });
            // The entry is overwritten just below, so its copy must be handed over first or the
            // pointer would be lost.
            if (entry->copy != nullptr) {
                keep_spare(entry->copy);
            }
        }
        *entry = baked_copy{w, h, tint, nullptr, 0, 0};
    }
    // Several draws of the same request within one frame count once.
    if (entry->last_frame != _frame) {
        entry->frames_seen = entry->last_frame + 1 == _frame ? entry->frames_seen + 1 : 1;
        entry->last_frame = _frame;
    }
    // If baking fails, the copy stays null and the next request tries again.
    if (entry->copy == nullptr && entry->frames_seen >= baked_stable_frames) {
        const SDL_Color c{static_cast<Uint8>(tint >> 24), static_cast<Uint8>(tint >> 16),
                          static_cast<Uint8>(tint >> 8), static_cast<Uint8>(tint)};
        entry->copy = bake(tex, w, h, c);
    }
    return entry->copy;
}

SDL_Texture* sdl_painter::bake(const texture& tex, int w, int h, SDL_Color tint) {
    const auto* cache = tex.native();
    // Scaled and tinted once through a render target, from the uploaded copy (the pixels may
    // be gone); the copy keeps the picture's own alpha times the tint's.
    SDL_Texture* out = take_spare(w, h);
    if (out == nullptr) {
        out =
            SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET, w, h);
    }
    if (out == nullptr) {
        return nullptr;
    }
    // Baking happens in the middle of a frame, so the target in use must be put back afterwards or
    // the remaining draws would land in the copy.
    SDL_Texture* previous = SDL_GetRenderTarget(_renderer);
    if (SDL_SetRenderTarget(_renderer, out) != 0) {
        SDL_DestroyTexture(out);
        return nullptr;
    }
    SDL_SetRenderDrawColor(_renderer, 0, 0, 0, 0);
    SDL_RenderClear(_renderer);
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    SDL_GetTextureBlendMode(cache->uploaded, &mode);
    // With blending off, texels are stored with their colour unweighted by alpha. Blended onto the
    // clear target, a colour of 200 at alpha 128 would be stored as about 100 and then be halved
    // again when the copy is drawn.
    SDL_SetTextureBlendMode(cache->uploaded, SDL_BLENDMODE_NONE);
    // Colour and alpha modulation stay set on the upload after this; both draw paths set their own
    // before drawing from it.
    SDL_SetTextureColorMod(cache->uploaded, tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(cache->uploaded, tint.a);
    SDL_SetTextureScaleMode(cache->uploaded, SDL_ScaleModeLinear);
    SDL_RenderCopy(_renderer, cache->uploaded, nullptr, nullptr);
    SDL_SetTextureBlendMode(cache->uploaded, mode);
    SDL_SetRenderTarget(_renderer, previous);
    const bool opaque = cache->opaque && tint.a == 255;
    SDL_SetTextureBlendMode(out, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    return out;
}

// The pivot is a fraction of the size: 100 by 50 with pivot (0.5, 0.5) spans -50 to 50 across and
// -25 to 25 in height.
sdl_painter::local_quad sdl_painter::quad_around_pivot(vec2 size, vec2 pivot) {
    const float x0 = -pivot.x * size.x, y0 = -pivot.y * size.y;
    return {x0, x0 + size.x, y0, y0 + size.y};
}

SDL_Color sdl_painter::tint_bytes(color tint) {
    return {channel(tint.r), channel(tint.g), channel(tint.b), channel(tint.a)};
}

// Two opposite corners are enough because the caller has ruled out rotation and shear. SDL takes a
// positive size plus flip bits, so corners landing at x 300 and 200 give x 200, width 100 and a
// horizontal flip.
sdl_painter::screen_quad sdl_painter::place_on_screen(const affine2d& m, const local_quad& q) {
    const vec2 p0 = m.apply({q.x0, q.y1});  // the top-left corner when nothing is mirrored
    const vec2 p1 = m.apply({q.x1, q.y0});
    screen_quad out{{std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::fabs(p1.x - p0.x),
                     std::fabs(p1.y - p0.y)},
                    SDL_FLIP_NONE};
    if (p1.x < p0.x) {
        out.flip |= SDL_FLIP_HORIZONTAL;
    }
    if (p1.y < p0.y) {
        out.flip |= SDL_FLIP_VERTICAL;
    }
    return out;
}

// The result may point at `src`, so that rectangle must outlive it.
sdl_painter::drawn_copy sdl_painter::choose_copy(const texture& tex, SDL_Texture* uploaded,
                                                 const SDL_Rect& src, screen_quad& quad,
                                                 SDL_Color tint) {
    drawn_copy out{uploaded, &src, tint};
    // Requests are keyed by size and tint only, so a part of a picture could not be told from
    // another part and is never baked.
    const bool whole = src.x == 0 && src.y == 0 && src.w == tex.width() && src.h == tex.height();
    if (!_software || !whole || quad.flip != SDL_FLIP_NONE) {
        return out;
    }
    // Whole pixels, baked or not, so that a picture does not shift when its copy comes.
    const int w = static_cast<int>(std::lround(quad.dst.w));
    const int h = static_cast<int>(std::lround(quad.dst.h));
    // A left edge of 10.4 and a width of 99.6 become 10 and 100.
    quad.dst = {std::round(quad.dst.x), std::round(quad.dst.y), static_cast<float>(w),
                static_cast<float>(h)};
    const bool plain = tint.r == 255 && tint.g == 255 && tint.b == 255 && tint.a == 255;
    // At its own size and untinted, the upload already copies texel for texel and a baked copy
    // would gain nothing.
    if ((w != tex.width() || h != tex.height() || !plain) && w > 0 && h > 0) {
        if (SDL_Texture* copy = baked(tex, w, h, pack(tint))) {
            // The tint is already in the copy's texels, so the modulation goes back to white;
            // otherwise it would be applied twice.
            out = {copy, nullptr, {255, 255, 255, 255}};
        }
    }
    return out;
}

// SDL keeps this state on the texture between draws, so it is set again for each one. A baked copy
// keeps the blend mode bake() gave it.
void sdl_painter::set_copy_state(const texture& tex, SDL_Texture* uploaded, const drawn_copy& copy,
                                 Uint8 alpha) {
    // An opaque picture drawn at full alpha needs no blending; a faded one does.
    if (copy.texture == uploaded) {
        SDL_SetTextureBlendMode(uploaded, tex.native()->opaque && alpha == 255
                                              ? SDL_BLENDMODE_NONE
                                              : SDL_BLENDMODE_BLEND);
    }
    SDL_SetTextureColorMod(copy.texture, copy.modulation.r, copy.modulation.g, copy.modulation.b);
    SDL_SetTextureAlphaMod(copy.texture, copy.modulation.a);
    if (_software && copy.texture == uploaded) {
        // A picture on its way (turning, fading) is sampled nearest: SDL's smooth scaling
        // with blending makes two temporary surfaces a draw. Steady ones are baked smooth.
        SDL_SetTextureScaleMode(uploaded, SDL_ScaleModeNearest);
    }
}

void sdl_painter::copy_to_target(const drawn_copy& copy, const screen_quad& quad) {
    if (quad.flip == SDL_FLIP_NONE) {
        // The mirrored copy of SDL's software renderer makes temporary surfaces each draw.
        SDL_RenderCopyF(_renderer, copy.texture, copy.source, &quad.dst);
    } else {
        SDL_RenderCopyExF(_renderer, copy.texture, copy.source, &quad.dst, 0.0, nullptr,
                          static_cast<SDL_RendererFlip>(quad.flip));
    }
}

void sdl_painter::draw_axis_aligned(const texture& tex, SDL_Texture* uploaded, const SDL_Rect& src,
                                    const local_quad& q, const affine2d& m, SDL_Color tint) {
    screen_quad quad = place_on_screen(m, q);
    // Smaller sizes would round to zero pixels in choose_copy: a card turned until it is 0.4
    // pixels wide is skipped.
    if (quad.dst.w < 0.5f || quad.dst.h < 0.5f) {
        return;
    }
    // This may snap `quad` to whole pixels, so it has to run before the copy to the target.
    const drawn_copy copy = choose_copy(tex, uploaded, src, quad, tint);
    set_copy_state(tex, uploaded, copy, tint.a);
    copy_to_target(copy, quad);
}

void sdl_painter::draw_as_geometry(const texture& tex, SDL_Texture* uploaded, rect source,
                                   const local_quad& q, const affine2d& m, SDL_Color tint) {
    const float tw = static_cast<float>(tex.width()), th = static_cast<float>(tex.height());
    // Texture coordinates run from 0 to 1: a source 64 wide at x 128 in a 256-wide texture gives
    // 0.5 to 0.75.
    const float u0 = source.x / tw, u1 = (source.x + source.w) / tw;
    const float v0 = source.y / th, v1 = (source.y + source.h) / th;
    const vec2 tl = m.apply({q.x0, q.y1}), tr = m.apply({q.x1, q.y1}), br = m.apply({q.x1, q.y0}),
               bl = m.apply({q.x0, q.y0});
    const SDL_Vertex verts[4] = {{{tl.x, tl.y}, tint, {u0, v0}},
                                 {{tr.x, tr.y}, tint, {u1, v0}},
                                 {{br.x, br.y}, tint, {u1, v1}},
                                 {{bl.x, bl.y}, tint, {u0, v1}}};
    static constexpr int indices[6] = {0, 1, 2, 0, 2, 3};
    SDL_SetTextureBlendMode(
        uploaded, tex.native()->opaque && tint.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    // The vertices carry the tint here, so any modulation left by an earlier draw or bake must be
    // cleared.
    SDL_SetTextureColorMod(uploaded, 255, 255, 255);
    SDL_SetTextureAlphaMod(uploaded, 255);
    SDL_RenderGeometry(_renderer, uploaded, verts, 4, indices, 6);
}

void sdl_painter::draw_texture(const texture& tex, rect source, vec2 size, vec2 pivot,
                               const affine2d& m, color tint) {
    if (size.x == 0.0f || size.y == 0.0f) {
        return;
    }
    // An unseen draw still uploads: a picture can be sent ahead of the frame that shows it.
    SDL_Texture* uploaded = upload(tex);
    if (uploaded == nullptr || tint.a <= 0.0f) {
        return;
    }
    const local_quad q = quad_around_pivot(size, pivot);
    const SDL_Color bytes = tint_bytes(tint);
    if (std::fabs(m.b) < 1e-4f && std::fabs(m.c) < 1e-4f) {
        // Fractions of a texel are cut off here, while the geometry path keeps them.
        const SDL_Rect src{static_cast<int>(source.x), static_cast<int>(source.y),
                           static_cast<int>(source.w), static_cast<int>(source.h)};
        draw_axis_aligned(tex, uploaded, src, q, m, bytes);
    } else {
        // Rotated or sheared quads go through the geometry path, exact for any affine map.
        draw_as_geometry(tex, uploaded, source, q, m, bytes);
    }
}

// Any transform works here, as the rectangle is always sent as two triangles. There is no texture,
// so the texture coordinates are all zero.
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
    // Without a texture, SDL_RenderGeometry takes its blending from the renderer's draw mode,
    // which must be on for a see-through tint.
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(_renderer, nullptr, verts, 4, indices, 6);
}

}  // namespace engine
