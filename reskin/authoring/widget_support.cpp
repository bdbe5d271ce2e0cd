/*
 * Small helpers for the input widgets: remembered texts, showing and hiding elements, printing
 * numbers and choosing a dialog's start folder. Empty text stands for "nothing" in the texts they
 * pass around, and the element helpers accept null.
 */
#include "reskin/authoring/widget_support.hpp"

#include <cmath>
#include <filesystem>

#include "engine/platform/preferences.hpp"
#include "engine/ui/text.hpp"

namespace authoring {

namespace fs = std::filesystem;

std::string remembered(std::string_view key) {
    return engine::preferences::instance().get_text(key, "");
}

void remember(std::string_view key, std::string_view value) {
    engine::preferences::instance().set_text(key, value);
}

// A text is switched through the object that owns it, so the whole object is shown or hidden.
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
    // This is false while a parent is hidden, even after `show(element, true)`.
    return element != nullptr && element->owner().active_in_hierarchy();
}

std::string whole(float value) {
    // Halves round away from zero: 2.5 gives "3".
    return std::to_string(std::lround(value));
}

std::string start_folder_of_file(const std::string& remembered_path) {
    if (remembered_path.empty()) {
        return {};
    }
    // With an error code, a path that can't be examined counts as missing instead of throwing.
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

}  // namespace authoring
