#pragma once

#include <string>

#include "engine/core/world.hpp"
#include "reskin/authoring/MBPropsToFiles.hpp"

namespace scenes {

/// The words of an authoring form's scene.
struct form_scene_texts {
    std::string title;         // on the title plate
    std::string subtitle;      // beside it
    std::string form_heading;  // above the first widget
    std::string actions_heading;
    std::string actions_help;
};

/// An authoring form's scene, laid out for a window of 1280 × 720 pixels: the background, the
/// title, the scroll view the form generates its widgets into ("reskin_canvas/form_view/
/// generatedPanel") and the Play, Import and Export column with the form's messages. Returns
/// the form, wired to its panel and texts; the caller adds the component that starts it.
MBPropsToFiles& build_form_scene(engine::world& w, engine::object& root,
                                 const form_scene_texts& texts);

}  // namespace scenes
