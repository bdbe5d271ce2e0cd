#include "scenes/form_scene.hpp"

#include "engine/render/cover_screen.hpp"
#include "engine/render/resources.hpp"
#include "engine/render/sprite_renderer.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/window_minimum.hpp"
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

void build_header(engine::object& ui, const form_scene_texts& texts) {
    engine::object& plate = kit::box(ui, "title", {-634.0f, 358.0f}, {470.0f, 86.0f});
    plate.add_component<engine::image>(
        engine::resources::load_sprite("Resources/ui/title_plate.png"));
    engine::object& name = plate.add_child("text");
    name.set_local_position({235.0f, -40.0f, 0.0f});
    name.add_component<engine::ui_rect>(vec2{300.0f, 52.0f});
    name.add_component<engine::text>(texts.title, kit::font, 34.0f, engine::white);

    kit::label(ui, "subtitle", {-140.0f, 346.0f}, {760.0f, 64.0f}, texts.subtitle, 18.0f,
               engine::white, true);
}

}  // namespace

MBPropsToFiles& build_form_scene(engine::world& w, engine::object& root,
                                 const form_scene_texts& texts) {
    w.set_design_size(design);
    auto& bg = root.add_child("background");
    bg.add_component<engine::sprite_renderer>(engine::resources::load_sprite("game_backround.png"),
                                              -100)
        .size = vec2{2048.0f, 1000.0f};
    bg.add_component<engine::cover_screen>();

    auto& ui = root.add_child("reskin_canvas");
    ui.add_component<engine::canvas>(engine::canvas::scaling::with_design);
    // Back from a preview of another size (the icon's 512 × 512), the form gets its room again.
    ui.add_component<engine::window_minimum>(design);

    // The form comes first: its start makes it ready before the starter's routine looks.
    auto& form = ui.add_component<MBPropsToFiles>();
    build_header(ui, texts);
    const kit::form_view_parts view =
        kit::form_view(ui, view_top_left, view_size, texts.form_heading);
    form.startPosition = &view.marker;
    form.generatedPanel = &view.panel;

    MBPropsToFiles* f = &form;
    const kit::form_texts messages = kit::actions_column(
        ui, actions_top_left, actions_size, texts.actions_heading, texts.actions_help,
        {{"Play", kit::green, engine::white, [f] { f->Play(); }},
         {"Import", kit::yellow, kit::purple, [f] { f->Import(); }},
         {"Export", kit::orange, engine::white, [f] { f->Export(); }}});
    form.importErr = &messages.message;
    form.exportInfo = &messages.info;
    return form;
}

}  // namespace scenes
