#pragma once

#include "engine/core/object.hpp"

namespace scenes {

/// Resource paths of the authoring form's widget templates.
inline constexpr const char* image_input_template = "image_input/image_input";
inline constexpr const char* color_picker_template = "color_picker/color_picker";
inline constexpr const char* images_folder_input_template =
    "images_folder_input/images_folder_input";

/// Each builds one widget under `parent`: a plate 780 units wide whose pivot is its top-left
/// corner, carrying its widget component, with the widget's elements and buttons wired.
engine::object& build_image_input(engine::object& parent);
engine::object& build_color_picker(engine::object& parent);
engine::object& build_images_folder_input(engine::object& parent);

/// Registers the three templates under their resource paths.
void register_reskin_widget_templates();

}  // namespace scenes
