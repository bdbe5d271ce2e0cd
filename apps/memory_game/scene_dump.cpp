/*
 * Turns the live world into one line of JSON. dump_state writes the facts about the run first,
 * then walks the surviving objects and after them the scene's own; describe adds an object's entry
 * before it recurses into the children, so one flat array results with parents ahead of children.
 * Inactive objects are listed too, flagged rather than skipped. The survivors' prefix keeps the
 * two trees apart, in the form that the script runner's resolve accepts.
 */
#include "apps/memory_game/scene_dump.hpp"

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/collider.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/input_field.hpp"
#include "engine/ui/press_point.hpp"
#include "engine/ui/scroll_view.hpp"
#include "engine/ui/text.hpp"
#include "game/card.hpp"
#if MEMORY_TOOLS
#include "reskin/authoring/MBColorPicker.hpp"
#include "reskin/authoring/MBImageInput.hpp"
#include "reskin/authoring/MBImagesFolderInput.hpp"
#include "reskin/authoring/MBPropsToFiles.hpp"
#endif

namespace app {
namespace {

using json = nlohmann::ordered_json;

/// The path of an object from the scene root; a name shared with an earlier sibling is "#N".
std::string path_of(const engine::object& o, const engine::object& root) {
    // Collected leaf first while climbing, then joined backwards: {"Card", "Grid"} becomes
    // "Grid/Card". The root adds no part, so its own path is empty.
    std::vector<std::string> parts;
    for (const engine::object* at = &o; at != nullptr && at != &root; at = at->parent()) {
        const engine::object* parent = at->parent();
        std::string part = at->name();
        // A lookup by name yields one child, so a namesake it does not return is written by
        // position: a second "Card" at sibling index 3 becomes "#3", not "#1".
        if (parent != nullptr && parent->find_child(at->name()) != at) {
            part = "#" + std::to_string(at->sibling_index());
        }
        parts.push_back(part);
    }
    std::string path;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        path += (path.empty() ? "" : "/") + *it;
    }
    return path;
}

/// The path that a script's `click` takes for the object.
std::string scripted_path(engine::world& w, const engine::object& o) {
    // The topmost ancestor tells which tree holds the object, and so whether the path needs the
    // prefix.
    const engine::object* top = &o;
    while (top->parent() != nullptr) {
        top = top->parent();
    }
    if (top == &w.survivors_root()) {
        return "DontDestroyOnLoad/" + path_of(o, w.survivors_root());
    }
    return path_of(o, w.scene_root());
}

#if MEMORY_TOOLS
/// A widget's message as shown: its text, or null while it is hidden.
json message_of(const engine::text* message) {
    // Null and "" differ for a reader: "" is a message on view with no text in it.
    if (message == nullptr || !message->owner().active_in_hierarchy()) {
        return nullptr;
    }
    return message->get_text();
}
#endif

/// The state of the authoring form's components on `o`, if it carries one, and of the input
/// fields and scroll views that the forms are made of.
void describe_authoring(const engine::object& o, json& entry) {
#if MEMORY_TOOLS
    if (const auto* w = o.get_component<MBImageInput>()) {
        entry["widget"] = {{"kind", "image_input"},
                           {"id", w->id()},
                           {"message", message_of(w->error_msg)},
                           {"preview", w->shows_picture()}};
    } else if (const auto* f = o.get_component<MBImagesFolderInput>()) {
        entry["widget"] = {{"kind", "images_folder_input"},
                           {"id", f->id()},
                           {"message", message_of(f->error_msg)},
                           {"thumbnails", f->thumbnail_count()}};
    } else if (const auto* c = o.get_component<MBColorPicker>()) {
        entry["widget"] = {{"kind", "color_picker"},
                           {"id", c->id()},
                           {"message", message_of(c->ErrMsg)},
                           {"swatch", c->shows_swatch()},
                           {"hex", c->HexInput != nullptr ? c->HexInput->get_text() : ""}};
    }
    // Tested apart from the widget chain, so one object can report both. importErr is read even
    // while hidden, unlike the widgets' messages.
    if (const auto* form = o.get_component<MBPropsToFiles>()) {
        entry["form"] = {
            {"importErr", form->importErr != nullptr ? form->importErr->get_text() : ""},
            {"widgets", form->widgets().size()},
            {"lastExportPath", form->_lastExportPath}};
    }
#endif
    if (const auto* field = o.get_component<engine::input_field>()) {
        entry["input_field"] = {{"text", field->get_text()}, {"editing", field->is_editing()}};
    }
    if (const auto* view = o.get_component<engine::scroll_view>()) {
        entry["scroll"] = {{"offset", view->offset()}, {"max", view->max_offset()}};
    }
}

void describe(engine::object& o, const engine::object& root, const std::string& prefix,
              json& objects) {
    json entry;
    entry["path"] = prefix + path_of(o, root);
    entry["active"] = o.active_in_hierarchy();
    if (auto bounds = engine::screen_bounds(o)) {
        // Each number is rounded on its own, so x + w can miss the rounded right edge by a pixel:
        // x 10.4 and w 5.4 give 10 and 5, while the edge at 15.8 rounds to 16.
        entry["rect"] = {std::lround(bounds->x), std::lround(bounds->y), std::lround(bounds->w),
                         std::lround(bounds->h)};
    } else {
        entry["rect"] = nullptr;
    }
    // run_click needs this same point but also refuses one that a mask hides, so true here does
    // not promise that a click succeeds.
    entry["takes_presses"] = engine::press_point(o).has_value();
    if (auto* c = o.get_component<card>()) {
        entry["card"] = {
            {"tag", c->CardTag},
            {"side", c->_filpped_to_side == FlipSide::Front ? "Front" : "Back"},
            {"angle", c->_fade_out_go != nullptr ? c->_fade_out_go->rotation_y() : 0.0f}};
    }
    if (auto* t = o.get_component<engine::text>()) {
        entry["text"] = t->get_text();
    }
    if (auto* cv = o.get_component<engine::canvas>()) {
        entry["canvas"] = {{"enabled", cv->enabled}};
    }
    describe_authoring(o, entry);
    objects.push_back(std::move(entry));
    for (std::size_t i = 0; i < o.child_count(); ++i) {
        describe(*o.child(i), root, prefix, objects);
    }
}

}  // namespace

std::string dump_state(engine::world& w) {
    w.update_transforms();
    json state;
    state["scene"] = w.active_scene_name();
    state["time"] = w.time();
    state["frame"] = w.frame_count();
    state["window"] = {w.screen_width(), w.screen_height()};
    if (const engine::object* focused = w.focus().focused()) {
        state["focus"] = scripted_path(w, *focused);
    } else {
        state["focus"] = nullptr;
    }
    // Made an array up front: a default json is null, and a world without objects would print null
    // instead of [].
    json objects = json::array();
    for (std::size_t i = 0; i < w.survivors_root().child_count(); ++i) {
        describe(*w.survivors_root().child(i), w.survivors_root(), "DontDestroyOnLoad/", objects);
    }
    for (std::size_t i = 0; i < w.scene_root().child_count(); ++i) {
        describe(*w.scene_root().child(i), w.scene_root(), "", objects);
    }
    state["objects"] = std::move(objects);
    // Indent -1 keeps the output on one line. Malformed UTF-8 in a name or text becomes U+FFFD,
    // where the default handler would throw and lose the dump.
    return state.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace app
