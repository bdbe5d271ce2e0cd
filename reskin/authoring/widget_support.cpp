/*
 * Shared helpers behind input widgets: they keep a chosen path in the preferences, ask for files
 * and folders through system dialogs, and fit text into its box. A path comes in either from the
 * preferences through restore_choice or from a dialog through take_dialog_answer, and both hand it
 * to the caller's take function. A dialog answer is stored under the key that restore_choice later
 * reads. The text helpers measure with the element's own font and size, and fit_lines changes that
 * size as it goes.
 */
#include "reskin/authoring/widget_support.hpp"

#include <cmath>
#include <filesystem>

#include "engine/io/file_io.hpp"
#include "engine/platform/file_dialog.hpp"
#include "engine/platform/preferences.hpp"
#include "engine/render/font.hpp"
#include "engine/render/resources.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/text_measure.hpp"

namespace authoring {

namespace fs = std::filesystem;

// An absent key and a stored empty string both read as "", which restore_choice takes as no
// choice.
std::string remembered(std::string_view key) {
    return engine::preferences::instance().get_text(key, "");
}

void remember(std::string_view key, std::string_view value) {
    engine::preferences::instance().set_text(key, value);
}

void show(engine::text* element, bool is_shown) {
    if (element != nullptr) {
        element->owner().set_active(is_shown);
    }
}

void show(engine::object* element, bool is_shown) {
    if (element != nullptr) {
        element->set_active(is_shown);
    }
}

bool shown(const engine::text* element) {
    return element != nullptr && element->owner().active_in_hierarchy();
}

// Rounds to the nearest integer, halves away from zero: 99.6 gives "100" and 2.5 gives "3".
std::string whole(float value) {
    return std::to_string(std::lround(value));
}

std::string start_folder_of_file(const std::string& remembered_path) {
    if (remembered_path.empty()) {
        return {};
    }
    std::error_code code;
    const fs::path folder = fs::path(remembered_path).parent_path();
    return !folder.empty() && fs::is_directory(folder, code) ? folder.string() : std::string();
}

std::string start_folder_of_folder(const std::string& remembered_folder) {
    std::error_code code;
    return !remembered_folder.empty() && fs::is_directory(remembered_folder, code)
               ? remembered_folder
               : std::string();
}

std::string absolute_path(const std::string& path) {
    return path.empty() ? path : engine::normal_absolute(path).string();
}

// Exactly one of the two callbacks runs. The stored path is passed on unchecked, so take must cope
// with a file or folder that has since gone.
void restore_choice(std::string_view key, const std::function<void(const std::string&)>& take,
                    const std::function<void()>& prompt) {
    const std::string chosen = remembered(key);
    if (!chosen.empty()) {
        take(chosen);
    } else {
        prompt();
    }
}

void take_dialog_answer(const engine::dialog_result& chosen, engine::text* error_msg,
                        std::string_view key, const std::function<void(const std::string&)>& take) {
    if (chosen.failed()) {
        // Nothing the designer chose changes; the reason shows where the button was pressed.
        if (error_msg != nullptr) {
            error_msg->set_text(chosen.error);
        }
        show(error_msg, true);
        return;
    }
    if (chosen.cancelled()) {
        return;
    }
    // Failure and cancelling have returned by now, so front() relies on a successful answer
    // holding at least one path.
    const std::string path = absolute_path(chosen.paths.front());
    // Stored before take runs, so a path that take turns down has been remembered too, unless take
    // itself changes the key.
    remember(key, path);
    take(path);
}

namespace {

engine::dialog_answer answer_taker(const life_token& alive, engine::text* error_msg,
                                   std::string key, std::function<void(const std::string&)> take) {
    // The weak pointer lets the widget die while the dialog is open. error_msg is a raw pointer,
    // used only after the expiry test, so the token must not outlive that element. The key is an
    // owned string because the caller's may be gone when the answer comes.
    return [alive = std::weak_ptr<const bool>(alive), error_msg, key = std::move(key),
            take = std::move(take)](const engine::dialog_result& chosen) {
        if (!alive.expired()) {
            take_dialog_answer(chosen, error_msg, key, take);
        }
    };
}

}  // namespace

void ask_open_file(const engine::open_file_request& request, const engine::pick_hints& hints,
                   const life_token& alive, engine::text* error_msg, std::string key,
                   std::function<void(const std::string&)> take) {
    engine::file_dialogs().ask_open_file(
        request, hints, answer_taker(alive, error_msg, std::move(key), std::move(take)));
}

void ask_open_folder(const engine::open_folder_request& request, const engine::pick_hints& hints,
                     const life_token& alive, engine::text* error_msg, std::string key,
                     std::function<void(const std::string&)> take) {
    engine::file_dialogs().ask_open_folder(
        request, hints, answer_taker(alive, error_msg, std::move(key), std::move(take)));
}

namespace {

/// Measured at one pixel a canvas unit: the element's proportions are the same at any scale.
int unit_pixels(float size) {
    // At least 1, because callers divide by the result: a size of 0.3 would round to 0.
    return std::max(1, static_cast<int>(std::lround(size)));
}

float box_width(const engine::text& element) {
    const engine::ui_rect* box = element.rect_of();
    return box != nullptr ? box->size.x : 0.0f;
}

float box_height(const engine::text& element) {
    const engine::ui_rect* box = element.rect_of();
    return box != nullptr ? box->size.y : 0.0f;
}

/// The first byte of the UTF-8 character that holds byte `at`.
std::size_t character_start(const std::string& text, std::size_t at) {
    // UTF-8 continuation bytes have the form 10xxxxxx, so this steps back to a lead byte. For a
    // two-byte character at 3 and 4, 4 becomes 3.
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
        --at;
    }
    return at;
}

}  // namespace

float text_height(const engine::text& element) {
    const int px = unit_pixels(element.font_size());
    const auto face = engine::resources::load_font(element.font_path(), px);
    if (!face || element.get_text().empty()) {
        return 0.0f;
    }
    const std::string lines = element.wrap
                                  ? engine::wrap_lines(element.font_path(), px, element.get_text(),
                                                       unit_pixels(box_width(element)))
                                  : element.get_text();
    const auto drawn = face->render(lines, element.alignment, element.line_spacing);
    // Scales back what rounding the font size changed: size 12.5 is drawn at 13 pixels, so a
    // height of 26 becomes 25 units.
    return drawn
               ? static_cast<float>(drawn->height()) * element.font_size() / static_cast<float>(px)
               : 0.0f;
}

float line_width(const engine::text& element, std::string_view line) {
    const int px = unit_pixels(element.font_size());
    return static_cast<float>(engine::line_width_pixels(element.font_path(), px, line)) *
           element.font_size() / static_cast<float>(px);
}

// Starts again from `largest` each time, so an earlier long message doesn't leave a short one
// small. From 9 it tries 9, 8.5 and 8, then stops even if the text still overflows.
void fit_lines(engine::text* element, float largest) {
    if (element == nullptr || box_height(*element) <= 0.0f) {
        return;
    }
    constexpr float step = 0.5f;      // canvas units
    constexpr float smallest = 8.0f;  // below this a message no longer reads
    float size = largest;
    element->set_font_size(size);
    while (size - step >= smallest && text_height(*element) > box_height(*element)) {
        size -= step;
        element->set_font_size(size);
    }
}

std::string one_line_path(const engine::text& element, std::string_view prefix,
                          const std::string& path) {
    const float room = box_width(element);
    std::string whole_line = std::string(prefix) + path;
    if (room <= 0.0f || line_width(element, whole_line) <= room) {
        return whole_line;
    }
    // Characters go from the middle of the folders, so that the start of the path and its
    // file name show.
    const std::string name = fs::path(path).filename().string();
    // The file name plus the separator before it; the minimum covers a path that is only a file
    // name.
    const std::size_t keep_end = std::min(path.size(), name.size() + 1);
    // For "/data/art/cards/cat.png", 23 bytes with 8 kept at the end, head is 7 and the first try
    // is "/data/a…/cat.png".
    std::size_t head = character_start(path, (path.size() - keep_end) / 2);
    std::string line;
    for (;;) {
        line =
            std::string(prefix) + path.substr(0, head) + "…" + path.substr(path.size() - keep_end);
        // At head 0 the line is returned even if too wide, which also keeps head - 1 below from
        // wrapping round.
        if (head == 0 || line_width(element, line) <= room) {
            return line;
        }
        head = character_start(path, head - 1);
    }
}

}  // namespace authoring
