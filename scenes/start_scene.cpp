/*
 * Builds the start menu: a background, two service objects, and a canvas holding the title, a
 * button for each row of `levels`, the rate button, two hidden buttons and the speaker. Presses
 * are forwarded to main_canvas, apart from the speaker's, which go to sound_button. The finished
 * parts are then handed to menu_orientation, which places them for the window's shape.
 */
#include "scenes/start_scene.hpp"

#include "engine/audio/audio.hpp"
#include "engine/render/cover_screen.hpp"
#include "engine/render/resources.hpp"
#include "engine/render/sprite_renderer.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "frontend/connection_manager_init.hpp"
#include "frontend/firebase_init.hpp"
#include "frontend/levels.hpp"
#include "frontend/main_canvas.hpp"
#include "frontend/sound_switch.hpp"
#include "localization/localized_text.hpp"
#include "reskin/runtime/sprite_applier.hpp"
#include "scenes/menu_orientation.hpp"

namespace scenes {
namespace {

using engine::vec2;
using strings = localization::localized_strings_enum;

constexpr const char* default_font = "Fonts/Oswald-SemiBold";

// Adds a child with an empty text whose string is chosen by the key `what`. Returning the text
// lets a caller recolour it from white or keep its address.
engine::text& caption(engine::object& parent, const char* name, strings what, vec2 size,
                      float font_size, engine::vec3 position = {}) {
    auto& o = parent.add_child(name);
    o.set_local_position(position);
    o.add_component<engine::ui_rect>(size);
    auto& t = o.add_component<engine::text>("", default_font, font_size, engine::white);
    o.add_component<localized_text>().stringType = what;
    return t;
}

/// A level's button as its row describes it: a tinted plate with its caption, calling
/// `on_press`.
engine::image& level_button(engine::object& parent, const level_button_row& row,
                            std::function<void()> on_press) {
    auto& o = parent.add_child(std::string(row.name));
    // Begins at the row's wide position; menu_orientation applies the tall one when needed.
    o.set_local_position({row.wide.x, row.wide.y, 0.0f});
    o.add_component<engine::ui_rect>(vec2{540.0f, 158.0f});
    auto& img = o.add_component<engine::image>(
        engine::resources::load_sprite("Resources/ui/button.png"), row.plate);
    o.add_component<engine::button>().on_press(std::move(on_press));
    // The caption box stays inside the 540 × 158 plate, with 40 units free at each side and 19
    // above and below before the shift of 4 units up.
    caption(o, "caption", row.caption, {460.0f, 120.0f}, 76.0f, {0.0f, 4.0f, 0.0f})
        .set_color(row.text);
    return img;
}

}  // namespace

// The world is left unnamed because the design size is not set here: menu_orientation does that
// when it starts.
void build_start_scene(engine::world&, engine::object& root) {
    auto& bg = root.add_child("background");
    auto& bg_renderer = bg.add_component<engine::sprite_renderer>(
        engine::resources::load_sprite("game_backround.png"), -100);
    bg_renderer.size = vec2{2048.0f, 1000.0f};
    bg.add_component<MBBGReskin>();
    bg.add_component<engine::cover_screen>();

    // The boot object wakes first: the slots are filled before the menu starts.
    root.add_child("firebase").add_component<firebase_init>();
    root.add_child("connection").add_component<connection_manager_init>();

    auto& ui = root.add_child("main_canvas");
    ui.add_component<engine::canvas>(engine::canvas::scaling::with_design);
    // The reference is kept while more components are added to the same object, so a component
    // must stay at its address once created. The same holds for `speaker` below.
    auto& menu = ui.add_component<main_canvas>();
    ui.add_component<engine::audio_source>();
    menu.button_effect = engine::audio::load_clip("Resources/sounds/click.wav");

    auto& title = ui.add_child("title");
    title.set_local_position({0.0f, 325.0f, 0.0f});
    title.add_component<engine::ui_rect>(vec2{900.0f, 230.0f});
    title
        .add_component<engine::image>(
            engine::resources::load_sprite("Resources/ui/title_plate.png"))
        .preserve_aspect = true;
    menu.MemoryGameText = &caption(title, "MemoryGameText", strings::START_MEMORY_GAME,
                                   {760.0f, 150.0f}, 112.0f, {0.0f, 6.0f, 0.0f});

    // The press handlers run after this function has returned, so they copy this pointer to the
    // component instead of referring to a local.
    main_canvas* m = &menu;
    std::vector<engine::object*> level_buttons;
    for (const level_row& level : levels) {
        // `scene` is copied into the handler, which gives each button its own level.
        engine::image& plate =
            level_button(ui, level.button, [m, scene = level.scene] { m->StartLevel(scene); });
        // Both lists grow in the order of `levels`; menu_orientation pairs button i with row i, so
        // a skipped or reordered entry would put buttons in the wrong places.
        menu.LevelButtons.push_back(&plate);
        level_buttons.push_back(&plate.owner());
    }

    auto& rate = ui.add_child("RateUsBtn");
    rate.set_local_position({760.0f, -370.0f, 0.0f});
    rate.add_component<engine::ui_rect>(vec2{400.0f, 150.0f});
    rate.add_component<engine::image>(engine::resources::load_sprite("Resources/ui/button.png"),
                                      engine::color{0.95f, 0.45f, 0.2f, 1.0f});
    rate.add_component<engine::button>().on_press([m] { m->RateUs(); });
    caption(rate, "top", strings::RATE_US_BTN_TOP, {340.0f, 44.0f}, 34.0f, {0.0f, 30.0f, 0.0f});
    caption(rate, "bottom", strings::RATE_US_BTN_BOTTOM, {340.0f, 64.0f}, 58.0f,
            {0.0f, -22.0f, 0.0f});
    // Holds the whole object, unlike the level buttons, of which the menu keeps the images.
    menu.RateUsBtn = &rate;

    // Two invisible buttons in the top corners take the hidden tap code.
    auto& hidden_1 = ui.add_child("hidden_1");
    hidden_1.set_local_position({-944.0f, 420.0f, 0.0f});
    hidden_1.add_component<engine::ui_rect>(vec2{160.0f, 160.0f});
    hidden_1.add_component<engine::button>().on_press([m] { m->clicked_1(); });
    // With no image to show where it is, the button is kept out of focus and answers presses only.
    hidden_1.get_component<engine::button>()->focusable = false;
    auto& hidden_2 = ui.add_child("hidden_2");
    hidden_2.set_local_position({944.0f, 420.0f, 0.0f});
    hidden_2.add_component<engine::ui_rect>(vec2{160.0f, 160.0f});
    hidden_2.add_component<engine::button>().on_press([m] { m->clicked_2(); });
    hidden_2.get_component<engine::button>()->focusable = false;

    // The speaker button mutes and unmutes every sound, as the M key does.
    auto& sound = ui.add_child("SoundBtn");
    sound.set_local_position({-900.0f, -385.0f, 0.0f});
    sound.add_component<engine::ui_rect>(vec2{130.0f, 130.0f});
    auto& speaker = sound.add_component<sound_button>();
    // Created without a sprite; the two pictures for it are given to sound_button below.
    speaker.Icon = &sound.add_component<engine::image>();
    speaker.OnSprite = engine::resources::load_sprite("Resources/ui/sound_on.png");
    speaker.OffSprite = engine::resources::load_sprite("Resources/ui/sound_off.png");
    // The capture refers to the component itself, not to the local name, so it stays valid for as
    // long as the component lives.
    sound.add_component<engine::button>().on_press([&speaker] { speaker.Pressed(); });

    auto& layout = ui.add_component<menu_orientation>();
    // The order must match menu_orientation's `part` enum, since positions are looked up by index.
    // The positions set above repeat the wide row of its table, which replaces them at start, so
    // moving a part for good means editing that table.
    layout.parts = {&title, &rate, &hidden_1, &hidden_2, &sound};
    // Moved at the very end because the loop above has finished filling the list; it is empty for
    // practical purposes from here on.
    layout.level_buttons = std::move(level_buttons);
}

}  // namespace scenes
