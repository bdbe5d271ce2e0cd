/*
 * Assembles a card as a tree of objects: a holder for position and scale, the clickable "card_ui"
 * inside it, and under that a turning part with both sides and a separate burst. While building,
 * it stores the addresses of the parts in the card component, which later reaches them through
 * these pointers. The same builder serves scenes that place cards themselves and the registered
 * template.
 */
#include "scenes/card_template.hpp"

#include "engine/core/collider.hpp"
#include "engine/core/world.hpp"
#include "engine/render/resources.hpp"
#include "game/card.hpp"
#include "reskin/runtime/sprite_applier.hpp"

namespace scenes {
namespace {

// Adds a square child picture. Returning the renderer lets the caller keep its address in the card
// or go on to its owner, as the stamp does.
engine::sprite_renderer& face(engine::object& parent, const char* name, engine::sprite_ptr s,
                              float size, int order) {
    auto& o = parent.add_child(name);
    auto& r = o.add_component<engine::sprite_renderer>(std::move(s), order);
    r.size = engine::vec2{size, size};
    return r;
}

}  // namespace

engine::object& build_card_holder(engine::object& parent, const std::string& name,
                                  engine::vec2 position, float scale) {
    using engine::resources::load_sprite;
    // Position and scale go on the holder, leaving "card_ui" with its own transform untouched. A
    // scale of 1.1 shows the 250-unit card at 275 units.
    auto& holder = parent.add_child(name);
    holder.set_local_position({position.x, position.y, 0.0f});
    holder.set_local_scale({scale, scale, 1.0f});

    auto& ui = holder.add_child("card_ui");
    ui.add_component<engine::box_collider>(engine::vec2{card_size, card_size});
    auto& c = ui.add_component<card>();

    // The turning part: the back faces the viewer at 0 degrees, the front (turned half round
    // inside it) at 180 degrees, so the picture reads the right way round when face up.
    auto& fade = ui.add_child("card_fade");
    c._fade_out_go = &fade;
    c._back = &face(fade, "back", load_sprite("Resources/card/back.png"), card_size, 1);
    // The stamp is 250 x 0.62 = 155 units a side, with order 2 to lie over the back's order 1.
    face(fade, "stamp", load_sprite("foot_print.png"), card_size * 0.62f, 2)
        .owner()
        .add_component<MBCardUIStampReskin>();
    auto& front_side = fade.add_child("front_side");
    front_side.set_local_rotation({0.0f, 180.0f, 0.0f});
    c._front_bg =
        &face(front_side, "front_bg", load_sprite("Resources/card/front_bg.png"), card_size, 1);
    // The front starts without a picture; the card gets one later through ChangeSprite. Its order
    // 2 puts it between the background (1) and the edge (3).
    c._front = &face(front_side, "front", nullptr, card_size * 0.78f, 2);
    c._front_edge =
        &face(front_side, "front_edge", load_sprite("Resources/card/front_edge.png"), card_size, 3);

    // The burst hangs on "card_ui" and not on "card_fade", so it does not turn with the card.
    auto& burst = ui.add_child("burst");
    burst.set_local_position({0.0f, 0.0f, -1.0f});
    engine::particle_system::settings look;
    look.start_color = {1.0f, 0.95f, 0.55f, 1.0f};
    look.end_color = {1.0f, 1.0f, 1.0f, 0.0f};
    c._pratic_sys = &burst.add_component<engine::particle_system>(
        load_sprite("Resources/ui/sparkle.png"), look);
    // Above the faces' orders 1 to 3, so the sparkles cover the card.
    c._pratic_sys->order = 20;
    return holder;
}

void register_card_template() {
    engine::register_template("Prefabs/card", [](engine::object& parent) -> engine::object& {
        return build_card_holder(parent, "card", {0.0f, 0.0f}, 1.0f);
    });
}

}  // namespace scenes
