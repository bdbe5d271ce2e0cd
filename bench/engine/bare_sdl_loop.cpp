/*
 * Turns one frame of an engine world into a flat list of textured quads and replays that list with
 * plain SDL software rendering, to give the engine's timings a floor. record_frame draws the world
 * into a painter that stores quads and numbers textures in order of first use. Those numbers index
 * the pictures it returns, which the loop's constructor uploads in the same order, so quads must
 * go to a loop built from the pictures recorded with them. draw then fetches a scaled and tinted
 * copy for each visible quad, baked when first needed, and copies it to the surface.
 */
#include "bare_sdl_loop.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "engine/render/texture.hpp"

namespace bench {
namespace {

class recording_painter final : public engine::painter {
  public:
    recording_painter(int width, int height) : _width(width), _height(height) {}
    recorded_frame frame;
    std::vector<const engine::texture*> textures;

    void draw_texture(const engine::texture& tex, engine::rect, engine::vec2 size,
                      engine::vec2 pivot, const engine::affine2d& m, engine::color tint) override {
        // Textures are told apart by address. The index is taken before push_back, which may
        // invalidate the iterator: with two textures stored, a new one gives end - begin = 2, the
        // slot it is about to fill.
        const auto found = std::find(textures.begin(), textures.end(), &tex);
        const int index = static_cast<int>(found - textures.begin());
        if (found == textures.end()) {
            textures.push_back(&tex);
        }
        // Local y points up, so the top edge is the larger y: size 100 x 40 with pivot (0.5, 0.5)
        // gives corners (-50, 20) and (50, -20). Two opposite corners describe the quad as long as
        // m only moves and scales it. A mirroring m makes the recorded width or height negative,
        // which draw allows for.
        const float x0 = -pivot.x * size.x, y1 = (1.0f - pivot.y) * size.y;
        const engine::vec2 tl = m.apply({x0, y1}), br = m.apply({x0 + size.x, y1 - size.y});
        frame.quads.push_back({index, {tl.x, tl.y, br.x - tl.x, br.y - tl.y}, tint});
    }
    void fill_rect(engine::vec2, engine::vec2, const engine::affine2d&, engine::color) override {
        ++frame.plain_rects;
    }
    int width() const override { return _width; }
    int height() const override { return _height; }

  private:
    int _width;
    int _height;
};

}  // namespace

headless_world::headless_world(int width, int height, const std::string& scene) {
    engine::backend_options o;
    o.width = width;
    o.height = height;
    o.headless = true;
    std::string error;
    backend = engine::sdl_backend::create(o, error);
    world = std::make_unique<engine::world>();
    world->set_screen_size(width, height);
    world->load_scene_now(scene);
}

void headless_world::frame() {
    // Asked for before the step, so that the request is already pending when the step draws.
    backend->request_capture();
    world->step(frame_dt, backend.get());
}

void headless_world::frames(int n) {
    for (int i = 0; i < n; ++i) {
        frame();
    }
}

recorded_frame record_frame(engine::world& w, int width, int height) {
    recording_painter rec(width, height);
    // No step runs here, so the world is recorded where it stands; transforms are refreshed before
    // draw_all hands their matrices to the painter.
    w.update_transforms();
    w.draw_all(rec);
    for (const auto* tex : rec.textures) {
        rec.frame.pictures.push_back({tex->width(), tex->height(), tex->pixels()});
    }
    // A member of a local is not moved implicitly on return; without std::move both vectors would
    // be copied.
    return std::move(rec.frame);
}

// textures and opaque run in parallel, both indexed by quad::texture.
struct bare_sdl_loop::impl {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::vector<SDL_Texture*> textures;
    std::vector<bool> opaque;
    // (picture, width, height, tint) -> the picture scaled and tinted once.
    std::map<std::tuple<int, int, int, Uint32>, SDL_Texture*> baked;

    SDL_Texture* baked_copy(int index, int w, int h, SDL_Color c) {
        // The tint is packed as one number, so (255, 128, 0, 255) becomes 0xFF8000FF. A different
        // size or tint makes a new entry, and entries stay until the loop is destroyed.
        const auto key = std::make_tuple(
            index, w, h, Uint32(c.r) << 24 | Uint32(c.g) << 16 | Uint32(c.b) << 8 | c.a);
        if (auto it = baked.find(key); it != baked.end()) {
            return it->second;
        }
        SDL_Texture* src = textures[static_cast<std::size_t>(index)];
        SDL_Texture* out =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET, w, h);
        SDL_SetRenderTarget(renderer, out);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0);
        SDL_RenderClear(renderer);
        // Without blending, the copy stores the tinted colour and alpha as they are: source alpha
        // 128 under tint alpha 128 is stored as about 64. Blending here as well would apply alpha
        // twice, once now and once when the copy is drawn.
        SDL_SetTextureBlendMode(src, SDL_BLENDMODE_NONE);
        SDL_SetTextureColorMod(src, c.r, c.g, c.b);
        SDL_SetTextureAlphaMod(src, c.a);
        SDL_RenderCopy(renderer, src, nullptr, nullptr);
        // Back to the surface, or the rest of draw's quads would land in this copy.
        SDL_SetRenderTarget(renderer, nullptr);
        // Plain copying matches blending only if every source pixel and the tint have full alpha.
        const bool opaque_copy = opaque[static_cast<std::size_t>(index)] && c.a == 255;
        SDL_SetTextureBlendMode(out, opaque_copy ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        baked.emplace(key, out);
        return out;
    }
};

bare_sdl_loop::bare_sdl_loop(int width, int height, const std::vector<engine::picture>& pictures)
    : _impl(std::make_unique<impl>()) {
    _impl->surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ABGR8888);
    _impl->renderer = SDL_CreateSoftwareRenderer(_impl->surface);
    for (const auto& p : pictures) {
        SDL_Texture* t = SDL_CreateTexture(_impl->renderer, SDL_PIXELFORMAT_ABGR8888,
                                           SDL_TEXTUREACCESS_STATIC, p.width, p.height);
        SDL_UpdateTexture(t, nullptr, p.rgba.data(), p.width * 4);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
        bool opaque = true;
        // Starts at the first pixel's alpha byte and steps by whole RGBA pixels, stopping at the
        // first one that is not 255.
        for (std::size_t i = 3; i < p.rgba.size() && opaque; i += 4) {
            opaque = p.rgba[i] == 255;
        }
        _impl->textures.push_back(t);
        _impl->opaque.push_back(opaque);
    }
}

bare_sdl_loop::~bare_sdl_loop() {
    // Textures go before the renderer, since destroying it frees those it still owns; the surface
    // goes last because the renderer draws into it.
    for (SDL_Texture* t : _impl->textures) {
        SDL_DestroyTexture(t);
    }
    for (auto& [key, t] : _impl->baked) {
        (void)key;
        SDL_DestroyTexture(t);
    }
    SDL_DestroyRenderer(_impl->renderer);
    SDL_FreeSurface(_impl->surface);
}

void bare_sdl_loop::draw(const std::vector<quad>& quads) {
    // Set on every call, because baking a copy leaves the draw colour fully transparent.
    SDL_SetRenderDrawColor(_impl->renderer, 0, 0, 0, 255);
    SDL_RenderClear(_impl->renderer);
    for (const quad& q : quads) {
        auto channel = [](float v) {
            return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
        };
        const SDL_Color c{channel(q.tint.r), channel(q.tint.g), channel(q.tint.b),
                          channel(q.tint.a)};
        const int w = static_cast<int>(std::lround(std::fabs(q.dst.w)));
        const int h = static_cast<int>(std::lround(std::fabs(q.dst.h)));
        // Sizes are rounded first, so a quad 0.4 pixels wide counts as empty, and no texture of
        // zero size is requested.
        if (w <= 0 || h <= 0 || c.a == 0) {
            continue;
        }
        SDL_Texture* t = _impl->baked_copy(q.texture, w, h, c);
        // A negative size means that x or y is the far edge: x = 300 with w = -100 gives a left
        // edge of 200 and a width of 100.
        const SDL_Rect dst{static_cast<int>(std::lround(std::min(q.dst.x, q.dst.x + q.dst.w))),
                           static_cast<int>(std::lround(std::min(q.dst.y, q.dst.y + q.dst.h))), w,
                           h};
        SDL_RenderCopy(_impl->renderer, t, nullptr, &dst);
    }
}

}  // namespace bench
