/*
 * Builds the hidden scene for trying out interface parts by hand. It has the start menu's
 * background and title plate, and a canvas object that carries the ui_tests_main component. One
 * button calls that component to open the rate-us prompt; the other bypasses it and loads the
 * start menu. The prompt is built under the same canvas object, which the component depends on to
 * find it.
 */
#include "scenes/ui_tests_scene.hpp"

#include <functional>
#include <utility>

#include "engine/render/cover_screen.hpp"
#include "engine/render/resources.hpp"
#include "engine/render/sprite_renderer.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "frontend/ui_tests_main.hpp"
#include "reskin/runtime/sprite_applier.hpp"
#include "scenes/rate_us_prompt.hpp"

namespace scenes {
namespace {

using engine::vec2;

// The test scene's own labels are for the makers, not the players: English in the game's font.
constexpr const char* label_font = "Fonts/impactreg";

// Makes a button with a fixed, untranslated label. The caption's box and font follow from the
// button's size: 600 x 170 gives a box of 520 x 130 and a font size of 170 * 0.44 = 74.8. The size
// must exceed 80 x 40, or the box would come out empty or negative.
engine::object& labelled_button(engine::object& parent, const char* name, const char* label,
                                engine::vec3 position, vec2 size, engine::color tint,
                                std::function<void()> on_press) {
    engine::object& o = parent.add_child(name);
    o.set_local_position(position);
    o.add_component<engine::ui_rect>(size);
    o.add_component<engine::image>(engine::resources::load_sprite("Resources/ui/button.png"), tint);
    o.add_component<engine::button>().on_press(std::move(on_press));
    engine::object& caption = o.add_child("caption");
    caption.set_local_position({0.0f, 4.0f, 0.0f});
    caption.add_component<engine::ui_rect>(vec2{size.x - 80.0f, size.y - 40.0f});
    caption.add_component<engine::text>(label, label_font, size.y * 0.44f, engine::white);
    return o;
}

}  // namespace

void build_ui_tests_scene(engine::world&, engine::object& root) {
    auto& bg = root.add_child("background");
    bg.add_component<engine::sprite_renderer>(engine::resources::load_sprite("game_backround.png"),
                                              -100)
        .size = vec2{2048.0f, 1000.0f};
    bg.add_component<MBBGReskin>();
    bg.add_component<engine::cover_screen>();

    auto& ui = root.add_child("ui_tests_main");
    ui.add_component<engine::canvas>(engine::canvas::scaling::with_design);
    auto& tests = ui.add_component<ui_tests_main>();
    // Copied into the callback, which outlives this function; the component must keep its address
    // while the button exists.
    ui_tests_main* t = &tests;

    auto& title = ui.add_child("title");
    title.set_local_position({0.0f, 330.0f, 0.0f});
    title.add_component<engine::ui_rect>(vec2{900.0f, 230.0f});
    title
        .add_component<engine::image>(
            engine::resources::load_sprite("Resources/ui/title_plate.png"))
        .preserve_aspect = true;
    auto& title_text = title.add_child("text");
    title_text.set_local_position({0.0f, 6.0f, 0.0f});
    title_text.add_component<engine::ui_rect>(vec2{760.0f, 140.0f});
    title_text.add_component<engine::text>("UI tests", label_font, 104.0f, engine::white);

    labelled_button(ui, "RateUs", "Rate us prompt", {0.0f, 0.0f, 0.0f}, {600.0f, 170.0f},
                    {0.95f, 0.45f, 0.2f, 1.0f}, [t] { t->RateUs(); });
    // This callback captures nothing. It asks for the current world at the moment of the press, as
    // the world passed to this function is not used.
    labelled_button(ui, "back", "Menu", {0.0f, -260.0f, 0.0f}, {400.0f, 130.0f},
                    {0.56f, 0.72f, 0.16f, 1.0f},
                    [] { engine::world::current()->load_scene("start_scene"); });

    // The prompt sits under the test component's object, where RateUs looks for it.
    build_rate_us_prompt(ui);
}

}  // namespace scenes
