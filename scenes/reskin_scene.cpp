/*
 * Builds the generic form scene with this studio's texts, then attaches the component that fills
 * the role of its initialiser and points it at the form.
 */
#include "scenes/reskin_scene.hpp"

#include "reskin/authoring/MBInitReskin.hpp"
#include "scenes/form_scene.hpp"

namespace scenes {

void build_reskin_scene(engine::world& w, engine::object& root) {
    MBPropsToFiles& form = build_form_scene(
        w, root,
        {.title = "Memory reskin studio",
         .subtitle = "Pick the pictures, the card folder and the colours of a new look. Every "
                     "choice is checked against the size the game needs and remembered for the "
                     "next time.",
         .form_heading = "The game's look: pictures, cards and colours",
         .actions_heading = "Try it, then export",
         .actions_help = "Play starts the game with the new look; Escape on its menu comes back "
                         "to this form. Export checks every choice and writes a .reskin package "
                         "for reskin-tool."});
    // This has to follow build_form_scene, because the lookup relies on a child named
    // "reskin_canvas" existing under the root. The component keeps a plain pointer to the form, so
    // the form must outlive its use.
    root.find_child("reskin_canvas")->add_component<MBInitReskin>().main = &form;
}

}  // namespace scenes
