/*
 * Builds form widgets as small object trees, each resting on one helper that makes a rectangle
 * hung from its top-left corner. Labels, buttons and input fields add their components to such a
 * box, and the scroll view and the actions column are assembled from those pieces. Because pivots
 * sit at the top, y runs negative going down. The functions keep no state; they return references
 * to what they created, so callers can fill in texts or attach widgets later.
 */
#include "scenes/reskin_ui_kit.hpp"

#include "engine/render/resources.hpp"
#include "engine/ui/scroll_view.hpp"

namespace scenes::reskin_kit {

namespace {

// The button and plate pictures' corners, in texels, and the share of them a corner takes.
constexpr float button_border = 62.0f;
constexpr float plate_border = 44.0f;
// With a 44-texel border this makes a plate's corner about 24 units, whatever the plate's size.
constexpr float plate_corner_scale = 0.55f;

}  // namespace

// Children are placed from this box's pivot, its top-left corner, so {26, -18} means 26 units in
// from the left and 18 below the top.
engine::object& box(engine::object& parent, const std::string& name, engine::vec2 top_left,
                    engine::vec2 size) {
    engine::object& o = parent.add_child(name);
    o.set_local_position({top_left.x, top_left.y, 0.0f});
    o.add_component<engine::ui_rect>(size, engine::vec2{0.0f, 1.0f});
    return o;
}

engine::image& plate(engine::object& o, float alpha) {
    auto& img = o.add_component<engine::image>(engine::resources::load_sprite("score.png"),
                                               engine::color{1.0f, 1.0f, 1.0f, alpha});
    img.set_sliced(plate_border, plate_corner_scale);
    return img;
}

engine::text& label(engine::object& parent, const std::string& name, engine::vec2 top_left,
                    engine::vec2 box_size, const std::string& content, float size,
                    engine::color tint, bool wrap) {
    engine::object& o = box(parent, name, top_left, box_size);
    auto& t = o.add_component<engine::text>(content, font, size, tint);
    t.alignment = engine::font::align::left;
    t.wrap = wrap;
    // Without wrap the vertical alignment stays at the text component's default.
    if (wrap) {
        t.vertical_alignment = engine::text::vertical::top;  // messages grow downwards
    }
    t.line_spacing = 0.92f;
    return t;
}

engine::object& action_button(engine::object& parent, const std::string& name,
                              engine::vec2 top_left, engine::vec2 size, const std::string& caption,
                              engine::color tint, engine::color caption_tint,
                              std::function<void()> on_press) {
    engine::object& o = box(parent, name, top_left, size);
    auto& img = o.add_component<engine::image>(
        engine::resources::load_sprite("Resources/ui/button.png"), tint);
    // The corner scale follows the height, so two corners take 124/140 of it and never meet: at
    // height 64 each is about 28 units.
    img.set_sliced(button_border, size.y / 140.0f);
    o.add_component<engine::button>().on_press(std::move(on_press));
    engine::object& text_box = o.add_child("caption");
    // The origin is the button's top-left corner, so half the width and minus half the height
    // reach the middle, raised by 2 units. A 300 × 64 button puts its caption at (150, -30).
    text_box.set_local_position({size.x * 0.5f, -size.y * 0.5f + 2.0f, 0.0f});
    text_box.add_component<engine::ui_rect>(engine::vec2{size.x - 24.0f, size.y * 0.7f});
    text_box.add_component<engine::text>(caption, font, size.y * 0.46f, caption_tint);
    return o;
}

engine::input_field& text_input(engine::object& parent, const std::string& name,
                                engine::vec2 top_left, engine::vec2 size,
                                const std::string& placeholder) {
    engine::object& o = box(parent, name, top_left, size);
    auto& img =
        o.add_component<engine::image>(engine::resources::load_sprite("Resources/ui/button.png"));
    img.set_sliced(button_border, size.y / 140.0f);
    auto& field = o.add_component<engine::input_field>();
    field.character_limit = 256;

    // The text starts 18 units in, and taking 36 off the width leaves the same margin on the
    // right.
    const engine::vec2 inner{size.x - 36.0f, size.y * 0.7f};
    engine::object& text_box = o.add_child("Text");
    text_box.set_local_position({18.0f, -size.y * 0.5f, 0.0f});
    text_box.add_component<engine::ui_rect>(inner, engine::vec2{0.0f, 0.5f});
    auto& caret = text_box.add_component<engine::input_field_caret>();
    // The caret and the field refer to each other's objects by pointer, so the field is created
    // first and its text is linked once it exists.
    caret.field = &field;
    field.text_component = &text_box.add_component<engine::text>("", font, size.y * 0.5f, purple);

    // The hint shares the typed text's position, rectangle and font size, so it stands where the
    // input will appear; its own colour is the same purple at 45% opacity.
    engine::object& hint = o.add_child("Placeholder");
    hint.set_local_position({18.0f, -size.y * 0.5f, 0.0f});
    hint.add_component<engine::ui_rect>(inner, engine::vec2{0.0f, 0.5f});
    auto& hint_text = hint.add_component<engine::text>(
        placeholder, font, size.y * 0.5f, engine::color{purple.r, purple.g, purple.b, 0.45f});
    hint_text.alignment = engine::font::align::left;
    field.placeholder = &hint_text;
    return field;
}

form_view_parts form_view(engine::object& parent, engine::vec2 top_left, engine::vec2 size,
                          const std::string& heading) {
    engine::object& view = box(parent, "form_view", top_left, size);
    view.add_component<engine::image>(nullptr, engine::color{0.12f, 0.07f, 0.12f, 0.45f});
    view.add_component<engine::rect_mask>();
    auto& scroll = view.add_component<engine::scroll_view>();

    engine::object& panel = view.add_child("generatedPanel");
    // The panel hangs from its top centre. Being 20 units narrower than the view and shifted left
    // by 10, it spans from the left edge to size.x - 20, leaving that strip for the scroll bar.
    panel.set_local_position({size.x * 0.5f - 10.0f, 0.0f, 0.0f});
    panel.add_component<engine::ui_rect>(engine::vec2{size.x - 20.0f, size.y},
                                         engine::vec2{0.5f, 1.0f});
    scroll.content = &panel;

    // Widgets are 780 units wide and placed by their top-left corner.
    const float left = -390.0f;
    // Half of 780 to the left of the panel's centre line keeps the widgets centred. A view needs
    // to be at least 800 units wide for them to fit the panel.
    engine::object& marker = panel.add_child("startPosition");
    marker.set_local_position({left, 0.0f, 0.0f});
    label(panel, "heading", {left, -10.0f}, {780.0f, 34.0f}, heading, 22.0f, cream);

    // The bar is a child of the view rather than of the panel, so it does not move with the
    // scrolled content. It ends 6 units short of the right edge.
    engine::object& bar = box(view, "bar", {size.x - 16.0f, -8.0f}, {10.0f, size.y - 16.0f});
    bar.add_component<engine::image>(nullptr, engine::color{1.0f, 1.0f, 1.0f, 0.18f});
    engine::object& handle = box(bar, "handle", {0.0f, 0.0f}, {10.0f, 80.0f});
    handle.add_component<engine::image>(nullptr, yellow);
    scroll.bar = &bar;
    scroll.handle = &handle;
    return {view, panel, marker};
}

// Stacks everything downwards at fixed offsets and does not derive the plate's height from the
// number of actions, so size.y must allow for them. Three actions need about 596 units.
form_texts actions_column(engine::object& parent, engine::vec2 top_left, engine::vec2 size,
                          const std::string& heading, const std::string& help,
                          const std::vector<form_action>& actions) {
    engine::object& column = box(parent, "actions", top_left, size);
    plate(column);
    const float left = 26.0f;
    const float width = size.x - 2.0f * left;
    label(column, "heading", {left, -18.0f}, {width, 40.0f}, heading, 26.0f, yellow);
    label(column, "help", {left, -62.0f}, {width, 92.0f}, help, 16.0f, cream, true);
    // The help text ends at -154, so the first button starts 16 units below it.
    float y = -170.0f;
    for (const form_action& a : actions) {
        action_button(column, a.name, {left, y}, {width, 64.0f}, a.name, a.tint, a.caption_tint,
                      a.on_press);
        // A button's 64 units plus a gap of 12.
        y -= 76.0f;
    }
    // Both texts start empty and sit below the last button, wherever the loop left y. After three
    // actions y is -398, so the message covers -408 to -538 and the info text begins at -544.
    engine::text& message = label(column, "importErr", {left, y - 10.0f}, {width, 130.0f}, "",
                                  18.0f, engine::color{1.0f, 0.78f, 0.7f, 1.0f}, true);
    engine::text& info =
        label(column, "exportInfo", {left, y - 146.0f}, {width, 52.0f}, "", 15.0f, cream, true);
    return {message, info};
}

}  // namespace scenes::reskin_kit
