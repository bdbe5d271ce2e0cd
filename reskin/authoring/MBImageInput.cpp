/*
 * Runs one picture slot of the form. A path, freshly picked or remembered, goes through
 * processFilePath, which checks it against the required size and passes the callback either the
 * sprite with its path or a null sprite with no path. Init has to run before start and the button
 * actions, because the saving key, the size and the callback all come from it.
 */
#include "reskin/authoring/MBImageInput.hpp"

#include <fmt/format.h>

#include <filesystem>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/platform/file_dialog.hpp"
#include "reskin/authoring/picture_check.hpp"
#include "reskin/authoring/widget_support.hpp"

namespace fs = std::filesystem;

void MBImageInput::Init(std::string id, std::string a_title, engine::vec2 size, InputCB inputCB) {
    _id = std::move(id);
    _size = size;
    _inputCB = std::move(inputCB);
    if (title != nullptr) {
        title->set_text(std::move(a_title));
    }
}

// A remembered path takes the same route as a fresh pick, so a file that was deleted or resized
// since the last session is refused here rather than shown.
void MBImageInput::start() {
    authoring::restore_choice(
        getSavingKey(), [this](const std::string& path) { processFilePath(path); },
        [this] { defaultErrorMsg(); });
}

std::string MBImageInput::getSavingKey() const {
    return fmt::format("{0}{1}", IMAGE_INPUT_KEY, _id);
}

void MBImageInput::defaultErrorMsg() {
    if (error_msg != nullptr) {
        error_msg->set_text(fmt::format("Choose image,\nThe image size is {0}X{1}",
                                        authoring::whole(_size.x), authoring::whole(_size.y)));
    }
    authoring::show(error_msg, true);
}

void MBImageInput::OpenFile() {
    engine::open_file_request request;
    request.title = "Open File";
    request.directory = authoring::start_folder_of_file(authoring::remembered(getSavingKey()));
    request.filters = {{"Image Files", {"png", "jpg", "jpeg"}}};
    request.multiple = false;
    const engine::pick_hints hints{getSavingKey(), static_cast<int>(_size.x),
                                   static_cast<int>(_size.y)};
    authoring::ask_open_file(request, hints, _alive, error_msg, getSavingKey(),
                             [this](const std::string& path) { processFilePath(path); });
}

void MBImageInput::Clear() {
    authoring::remember(getSavingKey(), "");
    engine::file_dialogs().forget_pick(getSavingKey());
    // The empty report makes the form drop both the field's sprite and the path kept for export,
    // so the export then counts this picture as missing.
    if (_inputCB) {
        _inputCB(nullptr, std::nullopt);
    }
    if (image != nullptr) {
        image->set_sprite(nullptr);
    }
    if (file_name != nullptr) {
        file_name->set_text("");
    }
    defaultErrorMsg();
}

void MBImageInput::processFilePath(const std::string& path) {
    using kind = authoring::picture_verdict::kind;
    authoring::picture_check_options options;
    options.keep_pixels = true;
    const authoring::picture_verdict verdict = authoring::check_picture(path, _size, options);
    // Doubles as the verdict: while it stays empty the picture counts as accepted, and everything
    // after the switch tests only this string.
    std::string error;
    switch (verdict.result) {
        case kind::missing:
            error = "can't find the file: " + path;
            break;
        case kind::unloadable:
            error = "can't load file as image at " + path;
            engine::log_error(fmt::format("{}: {}", error, verdict.reason));
            break;
        case kind::wrong_size:
            // Each side is compared on its own so that the message names just the wrong ones: with
            // 512 x 512 required, a 500 x 512 picture is told only about its width.
            if (static_cast<float>(verdict.width) != _size.x) {
                error += fmt::format("Fix image, given width: {}. ", verdict.width);
            }
            if (static_cast<float>(verdict.height) != _size.y) {
                error += fmt::format("Fix image, given height: {}", verdict.height);
            }
            break;
        case kind::accepted:
            break;
    }
    authoring::show(error_msg, !error.empty());
    // The preview's object is switched opposite to the error text, so one outcome hides what the
    // other shows.
    if (image != nullptr) {
        image->owner().set_active(error.empty());
    }
    if (error.empty()) {
        if (image != nullptr) {
            image->set_sprite(verdict.sprite);
            image->preserve_aspect = true;
        }
        if (file_name != nullptr) {
            file_name->set_text(fs::path(path).filename().string());
        }
        if (_inputCB) {
            _inputCB(verdict.sprite, path);
        }
        return;
    }
    if (image != nullptr) {
        image->set_sprite(nullptr);  // hidden now; the refused choice holds no picture
    }
    if (file_name != nullptr) {
        file_name->set_text("");
    }
    if (error_msg != nullptr) {
        error_msg->set_text(error + fmt::format("\nshould be image with size ({0}X{1})",
                                                authoring::whole(_size.x),
                                                authoring::whole(_size.y)));
    }
    // A refusal also empties the form's field, so a picture accepted earlier does not stay in
    // force behind the error text.
    if (_inputCB) {
        _inputCB(nullptr, std::nullopt);
    }
}

// Both tests matter: a refusal deactivates the preview's object, while Clear leaves it active and
// only takes the sprite away.
bool MBImageInput::shows_picture() const {
    return image != nullptr && image->owner().active_in_hierarchy() &&
           !engine::is_empty(image->get_sprite());
}
