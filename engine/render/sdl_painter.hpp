#pragma once

// Back-end only: draws the engine's quads with an SDL renderer.

#include <SDL.h>

#include <array>
#include <cstdint>

#include "engine/core/drawable.hpp"
#include "engine/render/native_texture.hpp"

namespace engine {

class sdl_painter final : public painter {
  public:
    sdl_painter(SDL_Renderer* renderer, bool software) : _renderer(renderer), _software(software) {}

    void set_size(int width, int height) {
        _width = width;
        _height = height;
    }
    /// Starts drawing the world's frame `frame`; copies are baked for requests that held over
    /// consecutive frames, so captures taken now and then always draw the same way.
    void begin_frame(std::uint64_t frame);

    void draw_texture(const texture& tex, rect source, vec2 size, vec2 pivot,
                      const affine2d& to_pixels, color tint) override;
    void fill_rect(vec2 size, vec2 pivot, const affine2d& to_pixels, color tint) override;
    int width() const override { return _width; }
    int height() const override { return _height; }
    /// Frees the copies kept for reuse (a new scene draws other sizes).
    void release_spares();
    ~sdl_painter() override { release_spares(); }
    sdl_painter(const sdl_painter&) = delete;
    sdl_painter& operator=(const sdl_painter&) = delete;

  private:
    /// A quad's edges in local units, with the pivot at the origin.
    struct local_quad {
        float x0, x1, y0, y1;
    };
    /// Where an axis-aligned quad lands in window pixels, and how it is mirrored there.
    struct screen_quad {
        SDL_FRect dst;
        int flip;  // SDL_RendererFlip bits
    };
    /// The texture a draw copies from (the upload or a baked copy), its texels and modulation.
    struct drawn_copy {
        SDL_Texture* texture;
        const SDL_Rect* source;  // null: the whole baked copy
        SDL_Color modulation;
    };
    static local_quad quad_around_pivot(vec2 size, vec2 pivot);
    static SDL_Color tint_bytes(color tint);
    static screen_quad place_on_screen(const affine2d& m, const local_quad& q);
    /// The baked copy for a steady whole picture in software (snapping `quad` to whole
    /// pixels), else the upload itself with the draw's tint.
    drawn_copy choose_copy(const texture& tex, SDL_Texture* uploaded, const SDL_Rect& src,
                           screen_quad& quad, SDL_Color tint);
    /// Blending, modulation and sampling for the copy about to be drawn.
    void set_copy_state(const texture& tex, SDL_Texture* uploaded, const drawn_copy& copy,
                        Uint8 alpha);
    void copy_to_target(const drawn_copy& copy, const screen_quad& quad);
    void draw_axis_aligned(const texture& tex, SDL_Texture* uploaded, const SDL_Rect& src,
                           const local_quad& q, const affine2d& m, SDL_Color tint);
    void draw_as_geometry(const texture& tex, SDL_Texture* uploaded, rect source,
                          const local_quad& q, const affine2d& m, SDL_Color tint);

    SDL_Texture* upload(const texture& tex);
    /// The baked copy for this size and tint once the request has held for a few frames.
    SDL_Texture* baked(const texture& tex, int w, int h, std::uint32_t tint);
    SDL_Texture* bake(const texture& tex, int w, int h, SDL_Color tint);
    /// Copies that gave way are kept a while, so that a new copy of the same size reuses one.
    void keep_spare(SDL_Texture* copy);
    SDL_Texture* take_spare(int w, int h);

    struct spare_copy {
        SDL_Texture* texture = nullptr;
        int w = 0;
        int h = 0;
    };
    std::array<spare_copy, 8> _spare{};
    std::size_t _spare_count = 0;

    SDL_Renderer* _renderer;
    bool _software;
    std::uint64_t _frame = 0;
    int _width = 0;
    int _height = 0;
};

}  // namespace engine
