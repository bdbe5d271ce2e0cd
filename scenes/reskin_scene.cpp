#include "scenes/reskin_scene.hpp"

#include "engine/render/cover_screen.hpp"
#include "engine/render/resources.hpp"
#include "engine/render/sprite_renderer.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/scroll_view.hpp"
#include "engine/ui/window_minimum.hpp"
#include "reskin/authoring/MBInitReskin.hpp"
#include "reskin/authoring/MBPropsToFiles.hpp"
#include "scenes/reskin_ui_kit.hpp"

namespace scenes {

namespace kit = reskin_kit;
using engine::vec2;

namespace {

// The studio is laid out for a window of 1280 × 720 pixels, one unit each.
constexpr vec2 design{1280.0f, 720.0f};
// The form's viewport, in canvas units from the centre.
constexpr vec2 view_top_left{-620.0f, 268.0f};
constexpr vec2 view_size{820.0f, 612.0f};
// The actions column.
constexpr vec2 actions_top_left{226.0f, 268.0f};
constexpr vec2 actions_size{394.0f, 612.0f};

void build_header(engine::object& ui) {
    engine::object& plate = kit::box(ui, "title", {-634.0f, 358.0f}, {470.0f, 86.0f});
    plate.add_component<engine::image>(
        engine::resources::load_sprite("Resources/ui/title_plate.png"));
    engine::object& name = plate.add_child("text");
    name.set_local_position({235.0f, -40.0f, 0.0f});
    name.add_component<engine::ui_rect>(vec2{300.0f, 52.0f});
    name.add_component<engine::text>("Memory reskin studio", kit::font, 34.0f, engine::white);

    kit::label(ui, "subtitle", {-140.0f, 346.0f}, {760.0f, 64.0f},
               "Pick the pictures, the card folder and the colours of a new look. Every choice "
               "is checked against the size the game needs and remembered for the next time.",
               18.0f, engine::white, true);
}

/// The scroll view the form is generated into; returns the panel the widgets go under.
engine::object& build_form_view(engine::object& ui, MBPropsToFiles& form) {
    engine::object& view = kit::box(ui, "form_view", view_top_left, view_size);
    view.add_component<engine::image>(nullptr, engine::color{0.12f, 0.07f, 0.12f, 0.45f});
    view.add_component<engine::rect_mask>();
    auto& scroll = view.add_component<engine::scroll_view>();

    engine::object& panel = view.add_child("generatedPanel");
    panel.set_local_position({view_size.x * 0.5f - 10.0f, 0.0f, 0.0f});
    panel.add_component<engine::ui_rect>(vec2{800.0f, view_size.y}, vec2{0.5f, 1.0f});
    scroll.content = &panel;

    engine::object& marker = panel.add_child("startPosition");
    marker.set_local_position({-390.0f, 0.0f, 0.0f});
    kit::label(panel, "heading", {-390.0f, -10.0f}, {780.0f, 34.0f},
               "The game's look: pictures, cards and colours", 22.0f, kit::cream);

    engine::object& bar =
        kit::box(view, "bar", {view_size.x - 16.0f, -8.0f}, {10.0f, view_size.y - 16.0f});
    bar.add_component<engine::image>(nullptr, engine::color{1.0f, 1.0f, 1.0f, 0.18f});
    engine::object& handle = kit::box(bar, "handle", {0.0f, 0.0f}, {10.0f, 80.0f});
    handle.add_component<engine::image>(nullptr, kit::yellow);
    scroll.bar = &bar;
    scroll.handle = &handle;

    form.startPosition = &marker;
    form.generatedPanel = &panel;
    return panel;
}

void build_actions(engine::object& ui, MBPropsToFiles& form) {
    engine::object& column = kit::box(ui, "actions", actions_top_left, actions_size);
    kit::plate(column);
    MBPropsToFiles* f = &form;
    kit::label(column, "heading", {26.0f, -18.0f}, {340.0f, 40.0f}, "Try it, then export", 26.0f,
               kit::yellow);
    kit::label(column, "help", {26.0f, -62.0f}, {342.0f, 92.0f},
               "Play starts the game with the new look; Escape on its menu comes back to this "
               "form. Export checks every choice and writes a .reskin package for reskin-tool.",
               16.0f, kit::cream, true);
    kit::action_button(column, "Play", {26.0f, -170.0f}, {342.0f, 64.0f}, "Play", kit::green,
                       engine::white, [f] { f->Play(); });
    kit::action_button(column, "Import", {26.0f, -246.0f}, {342.0f, 64.0f}, "Import", kit::yellow,
                       kit::purple, [f] { f->Import(); });
    kit::action_button(column, "Export", {26.0f, -322.0f}, {342.0f, 64.0f}, "Export", kit::orange,
                       engine::white, [f] { f->Export(); });
    form.importErr = &kit::label(column, "importErr", {26.0f, -404.0f}, {342.0f, 130.0f}, "", 18.0f,
                                 engine::color{1.0f, 0.78f, 0.7f, 1.0f}, true);
    form.exportInfo = &kit::label(column, "exportInfo", {26.0f, -540.0f}, {342.0f, 52.0f}, "",
                                  15.0f, kit::cream, true);
}

}  // namespace

void build_reskin_scene(engine::world& w, engine::object& root) {
    w.set_design_size(design);
    auto& bg = root.add_child("background");
    bg.add_component<engine::sprite_renderer>(engine::resources::load_sprite("game_backround.png"),
                                              -100)
        .size = vec2{2048.0f, 1000.0f};
    bg.add_component<engine::cover_screen>();

    auto& ui = root.add_child("reskin_canvas");
    ui.add_component<engine::canvas>(engine::canvas::scaling::with_design);
    ui.add_component<engine::window_minimum>(design);

    // The form comes first: its start makes it ready before the starter's routine looks.
    auto& form = ui.add_component<MBPropsToFiles>();
    build_header(ui);
    build_form_view(ui, form);
    build_actions(ui, form);
    ui.add_component<MBInitReskin>().main = &form;
}

}  // namespace scenes
