// What ties the studios' page to its forms beyond the game's bridge: pictures or a folder
// dropped on the page go to the input they were dropped on, as if it had been chosen there.

#include <emscripten.h>

#include <algorithm>
#include <optional>
#include <string>

#include "apps/memory_game/page_bridge.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/platform/app_services.hpp"
#include "engine/ui/press_point.hpp"
#include "reskin/authoring/MBImageInput.hpp"
#include "reskin/authoring/MBImagesFolderInput.hpp"

namespace {

/// The on-screen bounds of an object and everything below it that is shown.
std::optional<engine::rect> shown_bounds(engine::object& o) {
    if (!o.active_in_hierarchy()) {
        return std::nullopt;
    }
    std::optional<engine::rect> out = engine::screen_bounds(o);
    for (std::size_t i = 0; i < o.child_count(); ++i) {
        if (auto inner = shown_bounds(*o.child(i))) {
            if (!out) {
                out = inner;
                continue;
            }
            const float x0 = std::min(out->x, inner->x), y0 = std::min(out->y, inner->y);
            const float x1 = std::max(out->x + out->w, inner->x + inner->w);
            const float y1 = std::max(out->y + out->h, inner->y + inner->h);
            out = engine::rect{x0, y0, x1 - x0, y1 - y0};
        }
    }
    return out;
}

/// The first input of type T (in the scene's order) under `at`, or any when `at` is unset.
template <typename T>
T* input_under(engine::object& o, std::optional<engine::vec2> at) {
    if (!o.active_in_hierarchy()) {
        return nullptr;
    }
    if (T* input = o.get_component<T>()) {
        if (!at) {
            return input;
        }
        if (auto bounds = shown_bounds(o); bounds && bounds->contains(*at)) {
            return input;
        }
    }
    for (std::size_t i = 0; i < o.child_count(); ++i) {
        if (T* found = input_under<T>(*o.child(i), at)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace

extern "C" {

/// The page holds what was dropped at window pixel x, y (several files or a folder: `many`);
/// the input there takes it as its picker's answer. Several go to the card folder wherever they
/// fall, since it alone takes many. 0 when no input takes the drop.
EMSCRIPTEN_KEEPALIVE int memory_studio_drop(double x, double y, int many) {
    engine::world* w = app::page_world();
    if (w == nullptr) {
        return 0;
    }
    const engine::vec2 at{static_cast<float>(x), static_cast<float>(y)};
    engine::object& root = w->scene_root();
    if (many == 0) {
        if (auto* picture = input_under<MBImageInput>(root, at)) {
            picture->OpenFile();
            return 1;
        }
    }
    auto* folder =
        input_under<MBImagesFolderInput>(root, many != 0 ? std::nullopt : std::optional(at));
    if (folder != nullptr) {
        folder->CooseFolder();
        return 1;
    }
    return 0;
}

/// The browser's paste (Ctrl+V or the menu's) into the page: the text's first line goes to the
/// field being edited as if typed, and onto the clipboard the forms' own paste reads.
EMSCRIPTEN_KEEPALIVE void memory_studio_paste(const char* text) {
    engine::world* w = app::page_world();
    if (w == nullptr || text == nullptr) {
        return;
    }
    std::string line(text);
    line = line.substr(0, line.find_first_of("\r\n"));
    engine::set_clipboard_text(line);
    w->input().queue_text(line);
}

}  // extern "C"
