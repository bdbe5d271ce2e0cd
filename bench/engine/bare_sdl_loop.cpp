#include "bare_sdl_loop.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>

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
        const auto found = std::find(textures.begin(), textures.end(), &tex);
        const int index = static_cast<int>(found - textures.begin());
        if (found == textures.end()) {
            textures.push_back(&tex);
        }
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
    w.update_transforms();
    w.draw_all(rec);
    for (const auto* tex : rec.textures) {
        rec.frame.pictures.push_back({tex->width(), tex->height(), tex->pixels()});
    }
    return std::move(rec.frame);
}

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
