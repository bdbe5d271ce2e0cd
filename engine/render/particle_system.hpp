#pragma once

#include <array>

#include "engine/render/renderer.hpp"
#include "engine/render/texture.hpp"

namespace engine {

/// A burst of tinted sprites that fly out, fall and fade. Its material has no "_Color".
class particle_system : public renderer {
  public:
    struct settings {
        int burst_count = 24;      // particles per play()
        float lifetime = 0.9f;     // seconds
        float min_speed = 150.0f;  // units per second
        float max_speed = 420.0f;
        float gravity = -600.0f;  // units per second²
        float min_size = 18.0f;   // units
        float max_size = 42.0f;
        float spin = 360.0f;  // degrees per second, at most
        color start_color = white;
        color end_color{1.0f, 1.0f, 1.0f, 0.0f};
    };

    static constexpr std::size_t capacity = 64;

    sprite_ptr particle_sprite;
    settings config;

    particle_system() { mat = material::without_color(); }
    particle_system(sprite_ptr s, settings c) : particle_sprite(std::move(s)), config(c) {
        mat = material::without_color();
    }

    /// Emits one burst.
    void play();
    /// Removes every live particle.
    void stop();
    bool is_playing() const { return _alive > 0; }
    int alive_count() const { return _alive; }

    void update() override;
    void draw(painter& p) const override;

  private:
    struct particle {
        vec2 pos;
        vec2 vel;
        float age = 0.0f;
        float size = 0.0f;
        float angle = 0.0f;
        float spin = 0.0f;
        bool alive = false;
    };
    std::array<particle, capacity> _particles{};
    int _alive = 0;
    mutable const texture* _sent_ahead = nullptr;  // the picture last sent to the back-end
};

}  // namespace engine
