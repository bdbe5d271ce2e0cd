#include "reskin/authoring/MBGameIconEditor.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/io/file_io.hpp"
#include "engine/platform/app_services.hpp"
#include "engine/platform/file_dialog.hpp"
#include "engine/render/sdl_backend.hpp"
#include "reskin/runtime/ReskinRunTimeManager.hpp"
#include "reskin/runtime/RunTimeReskinData.hpp"

namespace fs = std::filesystem;

namespace {

constexpr const char* FORM_SCENE = "GameIconGenerator";

/// One quarter of the icon: the record's slots and the elements that show them.
struct quarter {
    const engine::optional_color& colour;
    const engine::sprite_ptr& sprite;
    engine::image* colour_element;
    engine::image* sprite_element;
};

bool has_png_extension(const fs::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".png";
}

}  // namespace

void MBGameIconEditor::start() {
    const quarter quarters[] = {
        {IconRunTimeData::TopLeftColor, IconRunTimeData::TopLeftdSprite, LeftTopColor,
         LeftTopSprite},
        {IconRunTimeData::TopRightColor, IconRunTimeData::TopRightSprite, RightTopColor,
         RightTopSprite},
        {IconRunTimeData::BottomLeftColor, IconRunTimeData::BottomLeftSprite, LeftBottomColor,
         LeftBottomSprite},
        {IconRunTimeData::BottomRightColor, IconRunTimeData::BottomRightSprite, RightBottomColor,
         RightBottomSprite},
    };
    for (const quarter& q : quarters) {
        if (q.colour.has_value && q.colour_element != nullptr) {
            q.colour_element->set_color(q.colour.value);
        }
        if (!engine::is_empty(q.sprite) && q.sprite_element != nullptr) {
            q.sprite_element->set_sprite(q.sprite);
        }
    }
    show_message("");
}

void MBGameIconEditor::update() {
    engine::world& w = get_world();
    // Asked again whenever the window is not the icon's size: a designer who resized it or
    // switched to full screen gets the icon's window back at once. With its mask hidden the
    // scene draws the icon's full square for the store sets, at whatever size they need.
    const bool masked = Mask == nullptr || Mask->owner().active_in_hierarchy();
    if (masked && (w.screen_width() != ICON_SIZE || w.screen_height() != ICON_SIZE)) {
        engine::request_window_size(ICON_SIZE, ICON_SIZE);
    }
    if (ReskinRunTimeManager::IsInReskinMode && w.input().back_key_down()) {
        w.load_scene(FORM_SCENE);
    }
}

void MBGameIconEditor::TakeShoot() {
    if (_capturing) {
        return;
    }
    start_routine(TakeShootAction());
}

engine::routine MBGameIconEditor::TakeShootAction() {
    _capturing = true;
    show_button(false);
    show_message("");
    engine::save_file_request request;
    request.title = "Export file";
    request.directory = "";
    request.default_name = "512_512";
    request.extension = "png";
    const engine::dialog_result chosen = engine::file_dialogs().save_file(request);
    if (chosen.failed() || chosen.cancelled()) {
        if (chosen.failed()) {
            engine::log_error("Can't save the icon: " + chosen.error);
            show_message("Can't save the icon: " + chosen.error);
        }
        show_button(true);
        _capturing = false;
        co_return;
    }
    const std::string& answer = chosen.paths.front();
    // An answer that ends in a separator (or in "." or "..") names a folder: the icon would
    // become a hidden ".png" file in it.
    const std::string leaf = fs::path(answer).filename().string();
    if (answer.ends_with('/') || leaf == "." || leaf == "..") {
        const std::string line =
            "Can't save the icon: " + engine::normal_absolute(answer).string() +
            " is a folder: give the icon a name in it";
        engine::log_error(line);
        show_message(line);
        show_button(true);
        _capturing = false;
        co_return;
    }
    fs::path destination = answer;
    if (!has_png_extension(destination)) {
        destination += ".png";
        // The dialog asked about replacing the name as typed, not this one.
        std::error_code code;
        if (fs::exists(fs::symlink_status(destination, code))) {
            const std::string line = "Can't save the icon: " + destination.string() +
                                     " is there already; choose it by its whole name to replace it";
            engine::log_error(line);
            show_message(line);
            show_button(true);
            _capturing = false;
            co_return;
        }
    }
    // The frame is read once it is completely drawn, without the button.
    co_await engine::end_of_frame();
    engine::picture icon = icon_from_frame(engine::read_drawn_frame());
    if (Mask != nullptr) {
        key_out(icon, Mask->get_color());
    }
    const result<void> written = write_icon(icon, destination);
    if (written) {
        _last_saved = destination.string();
        engine::log_info("Saved the icon " + _last_saved);
        engine::file_dialogs().saved(_last_saved);
        show_message("Saved " + _last_saved);
    } else {
        engine::log_error("Can't save the icon: " + written.error());
        show_message("Can't save the icon: " + written.error());
    }
    show_button(true);
    _capturing = false;
}

bool MBGameIconEditor::approximately_equal(float a, float b) {
    const float tolerance = std::max(0.000001f * std::max(std::fabs(a), std::fabs(b)),
                                     std::numeric_limits<float>::epsilon() * 8.0f);
    return std::fabs(b - a) < tolerance;
}

engine::picture MBGameIconEditor::icon_from_frame(const engine::picture& frame) {
    engine::picture icon{ICON_SIZE, ICON_SIZE,
                         std::vector<unsigned char>(std::size_t{ICON_SIZE} * ICON_SIZE * 4, 0)};
    // Window rows from the lower-left corner: the icon's top row is the frame's row
    // height − 512 (counted from the top), so a taller frame gives its bottom 512 rows.
    const int top = frame.height - ICON_SIZE;
    const int columns = std::min(frame.width, ICON_SIZE);
    if (columns <= 0 || frame.rgba.size() < std::size_t(frame.width) * frame.height * 4) {
        return icon;
    }
    for (int y = 0; y < ICON_SIZE; ++y) {
        const int source_row = top + y;
        if (source_row < 0 || source_row >= frame.height) {
            continue;
        }
        const auto from = frame.rgba.begin() + (std::ptrdiff_t(source_row) * frame.width * 4);
        std::copy(from, from + std::ptrdiff_t(columns) * 4,
                  icon.rgba.begin() + std::ptrdiff_t(y) * ICON_SIZE * 4);
    }
    return icon;
}

void MBGameIconEditor::key_out(engine::picture& icon, engine::color key) {
    const float wanted[4] = {key.r, key.g, key.b, key.a};
    // A channel holds one of 256 values: decide once for each which of them match the key.
    bool matches[4][256];
    for (int c = 0; c < 4; ++c) {
        for (int v = 0; v < 256; ++v) {
            matches[c][v] = approximately_equal(static_cast<float>(v) / 255.0f, wanted[c]);
        }
    }
    for (std::size_t i = 0; i + 3 < icon.rgba.size(); i += 4) {
        unsigned char* p = &icon.rgba[i];
        if (matches[0][p[0]] && matches[1][p[1]] && matches[2][p[2]] && matches[3][p[3]]) {
            p[0] = p[1] = p[2] = p[3] = 0;
        }
    }
}

result<void> MBGameIconEditor::write_icon(const engine::picture& icon, const fs::path& path) {
    std::vector<unsigned char> bytes;
    std::string error;
    if (!engine::encode_png(icon, bytes, error)) {
        return fail_with("can't encode the picture: " + error);
    }
    // Through a temporary file beside it, renamed into place: a full disk or a failed write
    // leaves no half-written icon, and an earlier file of that name stays whole.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!engine::replace_file_contents(path, text, error)) {
        return fail_with("can't write " + path.string() + ": " + error);
    }
    return {};
}

void MBGameIconEditor::show_button(bool shown) {
    if (TakeShootBtn != nullptr) {
        TakeShootBtn->set_active(shown);
    }
}

void MBGameIconEditor::show_message(const std::string& line) {
    if (Message == nullptr) {
        return;
    }
    Message->set_text(line);
    Message->owner().set_active(!line.empty());
}
