/*
 * Reuses the shared form scene with the icon's wording, then adds the component that drives the
 * form for the icon.
 */
#include "scenes/game_icon_generator_scene.hpp"

#include "reskin/authoring/MBGameIconGenerator.hpp"
#include "scenes/form_scene.hpp"

namespace scenes {

void build_game_icon_generator_scene(engine::world& w, engine::object& root) {
    // The same layout and names as the game's form, so that scripts and tests reach both alike.
    MBPropsToFiles& form = build_form_scene(
        w, root,
        {.title = "Memory icon studio",
         .subtitle = "The app icon is four quarters, each a picture of 300 x 300 over a colour. "
                     "Every choice is checked and remembered for the next time.",
         .form_heading = "The app icon: four quarters, a picture over a colour each",
         .actions_heading = "Preview, then export",
         .actions_help = "Play shows the icon in a 512 x 512 window, where Save icon writes it as "
                         "a PNG; Escape there comes back to this form. Export writes an .icon "
                         "package."});
    // Depends on build_form_scene having made a direct "reskin_canvas" child: the result is used
    // without a null check, so renaming the canvas there must be matched here. `main` links the
    // generator to the form on that same object.
    root.find_child("reskin_canvas")->add_component<MBGameIconGenerator>().main = &form;
}

}  // namespace scenes
