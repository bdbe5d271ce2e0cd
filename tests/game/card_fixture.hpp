/*
 * Builds a complete card under a given parent, with all the scene references its logic uses, so
 * that tests need no real scene. face() makes one tinted layer, and build_card() arranges the
 * layers and wires them to the card. The returned references point into the object tree and last
 * only as long as it does.
 */
#pragma once

// A card built in code from plain sprites, so that the card's own logic is tested alone.

#include "engine/core/collider.hpp"
#include "engine/core/world.hpp"
#include "engine/render/particle_system.hpp"
#include "engine/render/sprite_renderer.hpp"
#include "game/card.hpp"

namespace test_cards {

inline engine::sprite_renderer& face(engine::object& parent, const char* name, engine::color c,
                                     int order) {
    // The sprite is plain white, so the material's "_Color" alone gives the layer its colour.
    auto& o = parent.add_child(name);
    auto& r = o.add_component<engine::sprite_renderer>(
        engine::make_solid_sprite(8, 8, engine::white, name), order);
    r.size = engine::vec2{100.0f, 100.0f};
    r.get_material().set_color("_Color", c);
    return r;
}

inline card& build_card(engine::object& parent, const char* name = "card_ui") {
    auto& ui = parent.add_child(name);
    // The collider sits on the outer object, which does not turn; only card_fade below it does.
    ui.add_component<engine::box_collider>(engine::vec2{100.0f, 100.0f});
    auto& c = ui.add_component<card>();
    auto& fade = ui.add_child("card_fade");
    c._fade_out_go = &fade;
    c._back = &face(fade, "back", {0, 1, 0, 1}, 1);
    auto& front_side = fade.add_child("front_side");
    // The front is mounted half a turn round, so it faces the viewer once card_fade stands at 180
    // degrees.
    front_side.set_local_rotation({0.0f, 180.0f, 0.0f});
    c._front_bg = &face(front_side, "front_bg", {1, 1, 1, 1}, 1);
    c._front = &face(front_side, "front", {1, 1, 1, 1}, 2);
    c._front_edge = &face(front_side, "front_edge", {1, 1, 0, 1}, 3);
    auto& burst = ui.add_child("burst");
    c._pratic_sys = &burst.add_component<engine::particle_system>(
        engine::make_solid_sprite(4, 4, engine::white, "spark"),
        engine::particle_system::settings{});
    return c;
}

}  // namespace test_cards
