#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/object.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/input_field.hpp"
#include "engine/ui/text.hpp"

// The pieces the authoring scenes are drawn with: the game's own pictures and font, laid out in
// canvas units from a top-left pivot, the way a form is read.
namespace scenes::reskin_kit {

inline constexpr const char* font = "Fonts/Oswald-SemiBold";

inline constexpr engine::color purple{0.31f, 0.18f, 0.29f, 1.0f};
inline constexpr engine::color yellow{0.93f, 0.88f, 0.13f, 1.0f};
inline constexpr engine::color green{0.64f, 0.78f, 0.17f, 1.0f};
inline constexpr engine::color orange{0.95f, 0.45f, 0.2f, 1.0f};
inline constexpr engine::color cream{0.98f, 0.97f, 0.78f, 1.0f};
inline constexpr engine::color shade{0.0f, 0.0f, 0.0f, 0.3f};

/// A child at `top_left` (x right, y up from the parent's pivot) with a rectangle of `size`
/// whose pivot is its top-left corner.
engine::object& box(engine::object& parent, const std::string& name, engine::vec2 top_left,
                    engine::vec2 size);

/// The game's purple plate with its yellow rim, stretched to any size as a nine-slice.
engine::image& plate(engine::object& o, float alpha = 1.0f);

/// A left-aligned text of `size` canvas units; `wrap` breaks long lines (messages with paths).
engine::text& label(engine::object& parent, const std::string& name, engine::vec2 top_left,
                    engine::vec2 box_size, const std::string& content, float size,
                    engine::color tint, bool wrap = false);

/// A glossy button of the game's art with its caption, calling `on_press`.
engine::object& action_button(engine::object& parent, const std::string& name,
                              engine::vec2 top_left, engine::vec2 size, const std::string& caption,
                              engine::color tint, engine::color caption_tint,
                              std::function<void()> on_press);

/// A one-line input field on a white plate, with its text, caret and placeholder.
engine::input_field& text_input(engine::object& parent, const std::string& name,
                                engine::vec2 top_left, engine::vec2 size,
                                const std::string& placeholder);

/// The parts of a generated form's scroll view.
struct form_view_parts {
    engine::object& view;    // "form_view": the scroll view
    engine::object& panel;   // "generatedPanel": what the form generates its widgets under
    engine::object& marker;  // "startPosition": where the first widget goes
};

/// A dim scroll view "form_view" at `top_left` of `size`, holding the panel "generatedPanel"
/// (its top-centre pivot at the view's top) with the start marker "startPosition" and a
/// `heading` above the first widget, and a scroll bar with its handle.
form_view_parts form_view(engine::object& parent, engine::vec2 top_left, engine::vec2 size,
                          const std::string& heading);

/// One of a form's action buttons: its name, caption, colours and what it does.
struct form_action {
    std::string name;
    engine::color tint;
    engine::color caption_tint;
    std::function<void()> on_press;
};

/// The texts a form shows in its actions column.
struct form_texts {
    engine::text& message;  // "importErr"
    engine::text& info;     // "exportInfo"
};

/// A plate "actions" at `top_left` of `size` with a heading, a help text, one button 64 units
/// high for each action (named and captioned by its name) and the form's two message texts.
form_texts actions_column(engine::object& parent, engine::vec2 top_left, engine::vec2 size,
                          const std::string& heading, const std::string& help,
                          const std::vector<form_action>& actions);

}  // namespace scenes::reskin_kit
