#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/object.hpp"

namespace engine {
class text;
struct dialog_result;
struct open_file_request;
struct open_folder_request;
struct pick_hints;
}  // namespace engine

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

/// A path as a dialog returned it, made absolute and normal (a scripted answer may be
/// relative; what is remembered is the full path).
std::string absolute_path(const std::string& path);

/// A file input's start: the choice remembered under `key` goes through `take` again, as if
/// chosen now; without one, `prompt` shows what to choose.
void restore_choice(std::string_view key, const std::function<void(const std::string&)>& take,
                    const std::function<void()>& prompt);
/// A file input's dialog answer: a failed dialog shows its reason in `error_msg` and a cancelled
/// one changes nothing; a chosen path is made absolute, remembered under `key` before it is
/// checked (so that a refused choice shows again at the next start) and goes through `take`.
void take_dialog_answer(const engine::dialog_result& chosen, engine::text* error_msg,
                        std::string_view key, const std::function<void(const std::string&)>& take);

/// What a widget holds while it lives: an answer that a dialog gives after the widget has gone
/// (a browser's picker answers between frames, after a scene may have changed) is dropped.
using life_token = std::shared_ptr<const bool>;
inline life_token new_life_token() {
    return std::make_shared<const bool>(true);
}

/// Opens the open-file (or open-folder) dialog and takes its answer as take_dialog_answer does,
/// when it comes, unless the widget that holds `alive` has gone by then.
void ask_open_file(const engine::open_file_request& request, const engine::pick_hints& hints,
                   const life_token& alive, engine::text* error_msg, std::string key,
                   std::function<void(const std::string&)> take);
void ask_open_folder(const engine::open_folder_request& request, const engine::pick_hints& hints,
                     const life_token& alive, engine::text* error_msg, std::string key,
                     std::function<void(const std::string&)> take);

/// Lowers the element's font size, from `largest` down, until its text's lines (broken as the
/// element breaks them) fit the height of its rectangle.
void fit_lines(engine::text* element, float largest);

/// The height of the element's text, as it draws it at its font size, in canvas units.
float text_height(const engine::text& element);
/// The width of one line of text in the element's font and size, in canvas units.
float line_width(const engine::text& element, std::string_view line);

/// `prefix` followed by `path`, the path shortened in its middle (with "…") so that the whole
/// fits one line of the element's width; the file name stays whole as long as it fits.
std::string one_line_path(const engine::text& element, std::string_view prefix,
                          const std::string& path);

}  // namespace authoring
