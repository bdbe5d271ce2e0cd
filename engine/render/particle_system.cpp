/*
 * Simulates bursts in a fixed pool: play claims dead slots, update ages and moves the live ones,
 * and draw places them relative to the owner. _alive must equal the number of slots flagged alive,
 * because update and draw return early when it is zero.
 */
#include "engine/render/particle_system.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/object.hpp"
#include "engine/core/random.hpp"
#include "engine/core/world.hpp"

namespace engine {

void particle_system::play() {
    int emitted = 0;
    for (auto& p : _particles) {
        if (emitted >= config.burst_count) {
            break;
        }
        // Live particles are never overwritten, so a full pool shortens the burst: with 24 per
        // burst and 64 slots, a third overlapping burst gets the 16 slots left.
        if (p.alive) {
            continue;
        }
        // Radians for the sine and cosine, one full turn; the particle's own angle and spin are in
        // degrees.
        const float angle = rng().range_float(0.0f, 6.2831853f);
        const float speed = rng().range_float(config.min_speed, config.max_speed);
        p = particle{{0.0f, 0.0f},
                     {std::cos(angle) * speed, std::sin(angle) * speed},
                     0.0f,
                     rng().range_float(config.min_size, config.max_size),
                     rng().range_float(0.0f, 360.0f),
                     rng().range_float(-config.spin, config.spin),
                     true};
        ++emitted;
        ++_alive;
    }
}

void particle_system::stop() {
    for (auto& p : _particles) {
        p.alive = false;
    }
    _alive = 0;
}

void particle_system::update() {
    if (_alive == 0) {
        return;
    }
    const float step = dt();
    for (auto& p : _particles) {
        if (!p.alive) {
            continue;
        }
        p.age += step;
        if (p.age >= config.lifetime) {
            p.alive = false;
            --_alive;
            continue;
        }
        // Velocity changes before position, so the new speed already counts in this step: at 300
        // up, gravity -600 and a step of 0.1, speed becomes 240 and the move is 24.
        p.vel.y += config.gravity * step;
        p.pos.x += p.vel.x * step;
        p.pos.y += p.vel.y * step;
        p.angle += p.spin * step;
    }
}

void particle_system::draw(painter& painter_ref) const {
    if (!enabled || is_empty(particle_sprite)) {
        return;
    }
    const auto& tex = *particle_sprite->get_texture();
    if (_sent_ahead != &tex) {
        // Unseen, so that the back-end has the picture before the first burst's frame.
        _sent_ahead = &tex;
        painter_ref.draw_texture(tex, particle_sprite->source(), {1.0f, 1.0f}, {0.5f, 0.5f},
                                 owner().to_pixels(), {1.0f, 1.0f, 1.0f, 0.0f});
    }
    if (_alive == 0) {
        return;
    }
    for (const auto& p : _particles) {
        if (!p.alive) {
            continue;
        }
        // Halfway through, at age 0.45 of 0.9, t is 0.5 and the default alpha has fallen from 1 to
        // 0.5.
        const float t = std::clamp(p.age / config.lifetime, 0.0f, 1.0f);
        const color c{config.start_color.r + (config.end_color.r - config.start_color.r) * t,
                      config.start_color.g + (config.end_color.g - config.start_color.g) * t,
                      config.start_color.b + (config.end_color.b - config.start_color.b) * t,
                      config.start_color.a + (config.end_color.a - config.start_color.a) * t};
        // Applied right to left: turn about the particle's centre, shift by its offset from the
        // owner, then map to pixels.
        const affine2d m = owner().to_pixels() * affine2d::translation(p.pos.x, p.pos.y) *
                           affine2d::rotation_degrees(p.angle);
        painter_ref.draw_texture(tex, particle_sprite->source(), {p.size, p.size}, {0.5f, 0.5f}, m,
                                 c);
    }
}

}  // namespace engine
