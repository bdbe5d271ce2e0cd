#pragma once

#include <string>
#include <string_view>

#include "engine/core/object.hpp"

namespace engine {
class text;
}

namespace authoring {

/// The text the widgets remember under `key` in the preferences store the game uses too;
/// empty when nothing is remembered.
std::string remembered(std::string_view key);
/// Remembers a text under `key` (an empty text forgets the choice).
void remember(std::string_view key, std::string_view value);

/// Shows or hides a widget's element.
void show(engine::text* element, bool shown);
void show(engine::object* element, bool shown);
/// True when the element is shown.
bool shown(const engine::text* element);

/// A whole number as the messages print it (2048, not 2048.000000).
std::string whole(float value);

/// The folder of a remembered path when that folder exists, else empty (the dialog's default).
std::string start_folder_of_file(const std::string& remembered_path);
/// The remembered folder when it exists, else empty.
std::string start_folder_of_folder(const std::string& remembered_folder);

}  // namespace authoring
