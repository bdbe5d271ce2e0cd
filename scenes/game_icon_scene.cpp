#include "scenes/game_icon_scene.hpp"

#include <string>

#include "engine/render/resources.hpp"
#include "engine/ui/canvas.hpp"
#include "reskin/authoring/MBGameIconEditor.hpp"
#include "scenes/reskin_ui_kit.hpp"

namespace scenes {

namespace kit = reskin_kit;
using engine::vec2;

namespace {

constexpr float side = static_cast<float>(MBGameIconEditor::ICON_SIZE);  // design units
constexpr float half = side * 0.5f;
// A quarter's picture, inside its 256-unit square.
constexpr float picture_side = 200.0f;
// Magenta: a colour no quarter is likely to use, a whole multiple of 1/255 in every channel.
constexpr engine::color key_colour{1.0f, 0.0f, 1.0f, 1.0f};

/// A quarter whose top-left corner is at `top_left`: its colour element and, centred on it,
/// its picture element.
void build_quarter(engine::object& ui, const std::string& name, vec2 top_left, engine::color tint,
                   const char* picture, engine::image*& colour_element,
                   engine::image*& picture_element) {
    engine::object& q = kit::box(ui, name + "Color", top_left, {half, half});
    colour_element = &q.add_component<engine::image>(nullptr, tint);
    engine::object& p = q.add_child(name + "Sprite");
    p.set_local_position({half * 0.5f, -half * 0.5f, 0.0f});
    p.add_component<engine::ui_rect>(vec2{picture_side, picture_side});
    picture_element = &p.add_component<engine::image>(engine::resources::load_sprite(picture));
    picture_element->preserve_aspect = true;
}

}  // namespace

void build_game_icon_scene(engine::world& w, engine::object& root) {
    // The window is held at the icon's size, so the canvas fills it with no letterbox bar.
    w.set_design_size({side, side});
    auto& ui = root.add_child("icon_canvas");
    ui.add_component<engine::canvas>(engine::canvas::scaling::with_design);
    auto& editor = ui.add_component<MBGameIconEditor>();

    build_quarter(ui, "LeftTop", {-half, half}, kit::yellow, "Resources/cards_front/01_octopus.png",
                  editor.LeftTopColor, editor.LeftTopSprite);
    build_quarter(ui, "RightTop", {0.0f, half}, kit::green, "Resources/cards_front/03_frog.png",
                  editor.RightTopColor, editor.RightTopSprite);
    build_quarter(ui, "LeftBottom", {-half, 0.0f}, kit::orange,
                  "Resources/cards_front/04_penguin.png", editor.LeftBottomColor,
                  editor.LeftBottomSprite);
    build_quarter(ui, "RightBottom", {0.0f, 0.0f}, kit::purple, "Resources/cards_front/08_fox.png",
                  editor.RightBottomColor, editor.RightBottomSprite);

    engine::object& mask = kit::box(ui, "Mask", {-half, half}, {side, side});
    editor.Mask = &mask.add_component<engine::image>(
        engine::resources::load_sprite("GameIcon/icon_mask.png"), key_colour);

    MBGameIconEditor* e = &editor;
    editor.TakeShootBtn =
        &kit::action_button(ui, "TakeShootBtn", {-90.0f, 36.0f}, {180.0f, 72.0f}, "Save icon",
                            kit::cream, kit::purple, [e] { e->TakeShoot(); });
    auto& message = kit::label(ui, "Message", {-240.0f, -212.0f}, {480.0f, 36.0f}, "", 16.0f,
                               engine::white, true);
    message.alignment = engine::font::align::center;
    message.owner().add_component<engine::image>(nullptr, engine::color{0.0f, 0.0f, 0.0f, 0.6f});
    editor.Message = &message;
}

}  // namespace scenes
