/*
 * Builds three input widgets of an authoring form in code: one for an image, one for a colour, one
 * for a folder of images. Each builder makes a root plate, adds the widget component to it, then
 * creates labels, pictures and buttons under the root and stores their addresses in the
 * component's fields. Presses travel the other way, from a button through a captured pointer into
 * a method of that same component. The last function enters the builders in the engine's template
 * registry, so it has to run before a template is wanted by its path.
 */
#include "scenes/reskin_widget_templates.hpp"

#include "engine/core/world.hpp"
#include "reskin/authoring/MBColorPicker.hpp"
#include "reskin/authoring/MBImageInput.hpp"
#include "reskin/authoring/MBImagesFolderInput.hpp"
#include "scenes/reskin_ui_kit.hpp"

namespace scenes {

namespace kit = reskin_kit;
using engine::vec2;

namespace {

constexpr float widget_width = 780.0f;
// The heights have to hold the elements placed by hand below. In the image input the lowest one,
// error_msg, starts at -114 and is 78 high, so it ends at -192, inside the 204.
constexpr float image_input_height = 204.0f;
constexpr float color_picker_height = 150.0f;
constexpr float folder_input_height = 336.0f;
constexpr float title_size = 24.0f;    // canvas units
constexpr float message_size = 17.0f;  // canvas units

/// The dim frame a preview or a swatch sits in.
engine::object& frame(engine::object& parent, const std::string& name, vec2 top_left, vec2 size) {
    engine::object& o = kit::box(parent, name, top_left, size);
    // There is no sprite, so the frame is a flat area in the shade tint.
    o.add_component<engine::image>(nullptr, kit::shade);
    return o;
}

}  // namespace

engine::object& build_image_input(engine::object& parent) {
    engine::object& root =
        kit::box(parent, "image_input", {0.0f, 0.0f}, {widget_width, image_input_height});
    kit::plate(root);
    auto& widget = root.add_component<MBImageInput>();
    // The button callbacks copy this pointer. The buttons are children of the object that holds
    // the component, so the component has to stay at this address for as long as they can be
    // pressed.
    MBImageInput* w = &widget;
    widget.title =
        &kit::label(root, "title", {24.0f, -14.0f}, {440.0f, 40.0f}, "", title_size, kit::yellow);
    kit::action_button(root, "OpenFile", {22.0f, -60.0f}, {190.0f, 46.0f}, "Choose file",
                       kit::green, engine::white, [w] { w->OpenFile(); });
    kit::action_button(root, "Clear", {224.0f, -60.0f}, {120.0f, 46.0f}, "Clear", kit::cream,
                       kit::purple, [w] { w->Clear(); });
    widget.error_msg = &kit::label(root, "error_msg", {24.0f, -114.0f}, {446.0f, 78.0f}, "",
                                   message_size, kit::cream, true);

    frame(root, "preview_frame", {494.0f, -16.0f}, {262.0f, 148.0f});
    // The picture is inset by 6 units on each side of its frame: 494 + 6 = 500 across, -16 - 6 =
    // -22 down, and 262 x 148 shrinks to 250 x 136.
    engine::object& preview = kit::box(root, "image", {500.0f, -22.0f}, {250.0f, 136.0f});
    auto& picture = preview.add_component<engine::image>();
    picture.preserve_aspect = true;
    // With no picture chosen the image draws nothing, so the dim frame behind it shows instead of
    // a filled block.
    picture.fill_when_empty = false;
    widget.image = &picture;
    auto& name =
        kit::label(root, "file_name", {494.0f, -166.0f}, {262.0f, 20.0f}, "", 15.0f, kit::cream);
    name.alignment = engine::font::align::center;
    widget.file_name = &name;
    return root;
}

engine::object& build_color_picker(engine::object& parent) {
    engine::object& root =
        kit::box(parent, "color_picker", {0.0f, 0.0f}, {widget_width, color_picker_height});
    kit::plate(root);
    auto& widget = root.add_component<MBColorPicker>();
    MBColorPicker* w = &widget;
    widget.Title =
        &kit::label(root, "Title", {24.0f, -12.0f}, {320.0f, 62.0f}, "", title_size, kit::yellow);
    widget.HexInput =
        &kit::text_input(root, "HexInput", {356.0f, -16.0f}, {214.0f, 48.0f}, "#RRGGBBAA");
    kit::action_button(root, "Ok", {580.0f, -16.0f}, {80.0f, 48.0f}, "Ok", kit::green,
                       engine::white, [w] { w->Ok(); });
    kit::action_button(root, "Clear", {668.0f, -16.0f}, {90.0f, 48.0f}, "Clear", kit::cream,
                       kit::purple, [w] { w->Clear(); });

    // A light rim round a dark well: the swatch fills the well, and an empty one reads empty.
    kit::box(root, "swatch_frame", {24.0f, -80.0f}, {62.0f, 52.0f})
        .add_component<engine::image>(nullptr, kit::cream);
    // frame() gives its image the shade tint, so the well's purple is set afterwards. The well is
    // inset by 4 units in the cream rim, 62 x 52 becoming 54 x 44.
    frame(root, "swatch_well", {28.0f, -84.0f}, {54.0f, 44.0f})
        .get_component<engine::image>()
        ->tint = kit::purple;
    // The swatch has exactly the well's rectangle and is added after it; moving or resizing one
    // means doing the same to the other.
    engine::object& swatch = kit::box(root, "DisplayColor", {28.0f, -84.0f}, {54.0f, 44.0f});
    widget.DisplayColor = &swatch.add_component<engine::image>();
    // ErrMsg spans x 100 to 756 and y -76 to -138, and ColorText below lies inside that area. Both
    // start empty, and they would overprint if both held text at once.
    widget.ErrMsg = &kit::label(root, "ErrMsg", {100.0f, -76.0f}, {656.0f, 62.0f}, "", message_size,
                                kit::cream, true);
    widget.ColorText =
        &kit::label(root, "ColorText", {100.0f, -86.0f}, {300.0f, 40.0f}, "", 20.0f, kit::cream);
    return root;
}

engine::object& build_images_folder_input(engine::object& parent) {
    engine::object& root =
        kit::box(parent, "images_folder_input", {0.0f, 0.0f}, {widget_width, folder_input_height});
    kit::plate(root);
    auto& widget = root.add_component<MBImagesFolderInput>();
    MBImagesFolderInput* w = &widget;
    widget.title =
        &kit::label(root, "title", {24.0f, -14.0f}, {330.0f, 40.0f}, "", title_size, kit::yellow);
    kit::action_button(root, "CooseFolder", {420.0f, -14.0f}, {200.0f, 46.0f}, "Choose folder",
                       kit::green, engine::white, [w] { w->CooseFolder(); });
    kit::action_button(root, "Clear", {632.0f, -14.0f}, {124.0f, 46.0f}, "Clear", kit::cream,
                       kit::purple, [w] { w->Clear(); });
    widget.error_msg = &kit::label(root, "error_msg", {24.0f, -64.0f}, {732.0f, 64.0f}, "",
                                   message_size, kit::cream, true);
    widget.summary =
        &kit::label(root, "summary", {24.0f, -128.0f}, {400.0f, 20.0f}, "", 15.0f, kit::cream);

    // The grid's panel: its pivot is its centre, as the thumbnail layout counts from it.
    engine::object& panel = root.add_child("panel");
    // The centre is at x 390, y -238. With a size of 732 x 172 the panel runs from x 24 to 756 and
    // from y -152 to -324, just under the summary line and 12 units above the plate's lower edge.
    panel.set_local_position({widget_width * 0.5f, -152.0f - 86.0f, 0.0f});
    panel.add_component<engine::ui_rect>(vec2{732.0f, 172.0f});
    panel.add_component<engine::image>(nullptr, kit::shade);
    widget.panel = &panel;
    return root;
}

void register_reskin_widget_templates() {
    // The builders themselves are handed over, not finished objects. The path constants in the
    // header are the keys, so code that asks for a template should use them too.
    engine::register_template(image_input_template, build_image_input);
    engine::register_template(color_picker_template, build_color_picker);
    engine::register_template(images_folder_input_template, build_images_folder_input);
}

}  // namespace scenes
