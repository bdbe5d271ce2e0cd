/*
 * Turns a chosen folder into a list of sprites, all or nothing. The files are listed and counted,
 * a grid is laid out for the full count, and the pictures are checked in order, each accepted one
 * adding a thumbnail and a sprite; the outcome ends in report, which tells the form. One refused
 * picture refuses the folder, and report then removes the thumbnails already added. Natively this
 * happens within one call, under Emscripten over several frames. Init has to run before start,
 * since the key, size, minimum and callback come from it.
 */
#include "reskin/authoring/MBImagesFolderInput.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/core/log.hpp"
#include "engine/platform/file_dialog.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/ui_element.hpp"
#include "reskin/authoring/picture_check.hpp"
#include "reskin/authoring/widget_support.hpp"

namespace fs = std::filesystem;

namespace {

// Used both to count the rows and to place each thumbnail, so the two calculations have to go on
// sharing it.
constexpr int pictures_per_row = 8;
// Thumbnails are drawn from small copies: a cell's own size, within these bounds.
constexpr int smallest_thumbnail = 8;   // texels
constexpr int largest_thumbnail = 128;  // texels

}  // namespace

void MBImagesFolderInput::Init(std::string id, std::string a_title, int images_count,
                               engine::vec2 size, InputCB inputCB) {
    _id = std::move(id);
    _images_min_count = images_count;
    _size = size;
    _inputCB = std::move(inputCB);
    if (title != nullptr) {
        title->set_text(std::move(a_title));
    }
}

// The remembered folder is checked again from scratch, so files added, removed or changed since
// last time alter the outcome.
void MBImagesFolderInput::start() {
    authoring::restore_choice(
        getSavingKey(), [this](const std::string& folder) { processFilePath(folder); },
        [this] { initErrorMsg(); });
}

std::string MBImagesFolderInput::getSavingKey() const {
    return fmt::format("{0}{1}", IMAGES_FOLDER_INPUT_KEY, _id);
}

void MBImagesFolderInput::initErrorMsg() {
    if (error_msg != nullptr) {
        error_msg->set_text(fmt::format(
            "Choose folder that contains minimum {0} images,\neach image size is {1}X{2}",
            _images_min_count, authoring::whole(_size.x), authoring::whole(_size.y)));
    }
    authoring::show(error_msg, true);
}

void MBImagesFolderInput::CooseFolder() {
    engine::open_folder_request request;
    request.title = "Choose folder";
    request.directory = authoring::start_folder_of_folder(authoring::remembered(getSavingKey()));
    request.multiple = false;
    const engine::pick_hints hints{getSavingKey(), static_cast<int>(_size.x),
                                   static_cast<int>(_size.y)};
    authoring::ask_open_folder(request, hints, _alive, error_msg, getSavingKey(),
                               [this](const std::string& folder) { processFilePath(folder); });
}

void MBImagesFolderInput::Clear() {
    initErrorMsg();
    authoring::remember(getSavingKey(), "");
    engine::file_dialogs().forget_pick(getSavingKey());
    remove_thumbnails();
    if (summary != nullptr) {
        summary->set_text("");
    }
    // Two empty values make the form drop its sprite list and the folder path, after which the
    // export reports this field as missing.
    if (_inputCB) {
        _inputCB(std::nullopt, std::nullopt);
    }
}

std::vector<fs::path> MBImagesFolderInput::files_in(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code code;
    // An error ends the walk, so a folder that cannot be opened gives an empty list and one that
    // fails midway gives the files found so far. The order is whatever the file system yields, and
    // the sprites keep it.
    for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
        // Kept apart from the loop's own code, so that one entry whose type cannot be read does
        // not end the walk; is_directory answers false for it and it is listed as a file.
        std::error_code ignored;
        if (!it->is_directory(ignored)) {
            files.push_back(it->path());
        }
    }
    return files;
}

void MBImagesFolderInput::remove_thumbnails() {
    if (panel == nullptr) {
        return;
    }
    // A destroyed child stays in the panel until the end of the frame, so the indices do not shift
    // while this loop runs.
    for (std::size_t i = 0; i < panel->child_count(); ++i) {
        panel->child(i)->destroy();
    }
}

// Skips children already marked for destruction; otherwise, right after a new choice, the old
// thumbnails would be counted together with the new ones.
std::size_t MBImagesFolderInput::thumbnail_count() const {
    if (panel == nullptr) {
        return 0;
    }
    std::size_t count = 0;
    for (std::size_t i = 0; i < panel->child_count(); ++i) {
        count += panel->child(i)->is_destroy_pending() ? 0 : 1;
    }
    return count;
}

void MBImagesFolderInput::processFilePath(const std::string& path) {
    // This has to come before the thumbnails are removed and new ones added, or the old routine
    // could still put pictures of the previous folder into the panel.
    _checking.reset();  // a check still running gives way to the new choice
    remove_thumbnails();
    auto listed = folder_files(path);
    if (!listed) {
        report(path, fail_with(listed.error()));
        return;
    }
    std::vector<fs::path> files = *std::move(listed);
#ifdef __EMSCRIPTEN__
    // A page has one thread: a folder is checked a slice a frame with its progress shown, so the
    // page goes on answering while a thousand pictures are read.
    _checking = start_owned_routine(check_in_slices(path, std::move(files)));
#else
    std::vector<engine::sprite_ptr> sprites;
    // The sprites gathered before a refusal are simply dropped: report receives either the full
    // list or the error.
    if (auto checked = check_and_show(files, grid_for(files.size()), 0, files.size(), sprites);
        !checked) {
        report(path, fail_with(checked.error()));
    } else {
        report(path, std::move(sprites));
    }
#endif
}

// The path and the list are taken by value because the routine outlives the call that starts it;
// references would dangle after the first wait. For 100 files the slices are [0, 40), [40, 80) and
// [80, 100), with two waits between them.
engine::routine MBImagesFolderInput::check_in_slices(std::string path,
                                                     std::vector<fs::path> files) {
    constexpr std::size_t slice = 40;  // pictures a frame
    // Laid out once for the whole folder, so that every slice places its thumbnails in the same
    // grid.
    const thumbnail_grid grid = grid_for(files.size());
    std::vector<engine::sprite_ptr> sprites;
    for (std::size_t begin = 0; begin < files.size(); begin += slice) {
        const std::size_t end = std::min(files.size(), begin + slice);
        if (auto checked = check_and_show(files, grid, begin, end, sprites); !checked) {
            report(path, fail_with(checked.error()));
            co_return;
        }
        // The last slice does not wait: the report follows in the same frame and replaces the
        // progress line.
        if (end < files.size()) {
            if (summary != nullptr) {
                summary->set_text(fmt::format("Checking {} of {} pictures…", end, files.size()));
            }
            co_await engine::next_frame();
        }
    }
    report(path, std::move(sprites));
}

result<std::vector<fs::path>> MBImagesFolderInput::folder_files(const std::string& path) {
    std::error_code code;
    if (!fs::is_directory(path, code)) {
        return fail_with("can't find the directory: " + path);
    }
    std::vector<fs::path> files = files_in(path);
    // Every file counts here, whether a picture or not. A stray text file can thus help reach the
    // minimum, yet the picture check then refuses the folder because of it. The cast keeps the
    // comparison signed.
    if (static_cast<long long>(files.size()) < _images_min_count) {
        return fail_with(
            fmt::format("folder : {}\nyou must provide minimum: {} images,\ninstend, this folder "
                        "contains only {} files.",
                        path, _images_min_count, files.size()));
    }
    return files;
}

MBImagesFolderInput::thumbnail_grid MBImagesFolderInput::grid_for(std::size_t count) const {
    const engine::ui_rect* box =
        panel != nullptr ? panel->get_component<engine::ui_rect>() : nullptr;
    const float width = box != nullptr ? box->size.x : 0.0f;
    const float height = box != nullptr ? box->size.y : 0.0f;
    // The extra row keeps the divisor above zero and holds a partly filled last row; an exact
    // multiple of eight leaves it empty. For 20 pictures in an 800 x 300 panel there are 20 / 8 +
    // 1 = 3 rows, so the cell is 100 and the first thumbnail's centre lies at x = 50 - 400 = -350,
    // y = 150 - 50 = 100, measured from the panel's centre.
    const std::size_t row_count = count / pictures_per_row + 1;
    thumbnail_grid grid;
    grid.cell = height / static_cast<float>(row_count);
    grid.x0 = grid.cell / 2.0f - width / 2.0f;
    grid.y0 = height / 2.0f - grid.cell / 2.0f;
    grid.z = panel != nullptr ? panel->local_position().z : 0.0f;
    return grid;
}

namespace {

/// Whether one picture of the folder is accepted; if not, why it is refused.
result<void> check_folder_picture(const authoring::picture_verdict& v, const std::string& file,
                                  engine::vec2 size) {
    using kind = authoring::picture_verdict::kind;
    std::string file_error;
    if (v.result == kind::missing || v.result == kind::unloadable) {
        file_error = "can't load file as image " + file;
        // The loader's reason goes to the log only; the form shows the plain message.
        if (!v.reason.empty()) {
            engine::log_error(fmt::format("{}: {}", file_error, v.reason));
        }
    } else if (v.result == kind::wrong_size) {
        if (static_cast<float>(v.width) != size.x) {
            file_error += fmt::format("\nfix image, given width: {}. ", v.width);
        }
        if (static_cast<float>(v.height) != size.y) {
            file_error += fmt::format("\nfix image, given height: {}", v.height);
        }
    }
    if (file_error.empty()) {
        return {};
    }
    return fail_with(fmt::format("image at {} is incorrect{}\nshould be image with size ({}X{})",
                                 file, file_error, authoring::whole(size.x),
                                 authoring::whole(size.y)));
}

}  // namespace

result<void> MBImagesFolderInput::check_and_show(const std::vector<fs::path>& files,
                                                 const thumbnail_grid& grid, std::size_t begin,
                                                 std::size_t end,
                                                 std::vector<engine::sprite_ptr>& sprites) {
    authoring::picture_check_options options;
    options.keep_pixels = false;
    // Rounded up before clamping, so a copy is not smaller than its cell within the bounds: a cell
    // of 37.5 asks for 38 texels, one of 300 for 128, and a cell of 0 (no panel) for 8.
    options.thumbnail_side =
        std::clamp(static_cast<int>(std::ceil(grid.cell)), smallest_thumbnail, largest_thumbnail);
    const std::vector<fs::path> some(files.begin() + static_cast<std::ptrdiff_t>(begin),
                                     files.begin() + static_cast<std::ptrdiff_t>(end));
    const authoring::folder_verdict checked = authoring::check_pictures(some, _size, options);
    for (std::size_t i = 0; i < checked.verdicts.size(); ++i) {
        const authoring::picture_verdict& v = checked.verdicts[i];
        if (auto accepted = check_folder_picture(v, some[i].string(), _size); !accepted) {
            return accepted;
        }
        // The thumbnail goes in before the sprite is pushed, because the list's size is the new
        // picture's index, counted over the whole folder and not just this slice.
        add_thumbnail(grid, sprites.size(), v.thumbnail);
        sprites.push_back(v.sprite);
    }
    return {};
}

void MBImagesFolderInput::add_thumbnail(const thumbnail_grid& grid, std::size_t index,
                                        const engine::sprite_ptr& thumbnail) {
    if (panel == nullptr) {
        return;
    }
    // Index 10 gives row 1, column 2; with a cell of 100 and the first centre at (-350, 100) it
    // lands at (-150, 0).
    const std::size_t row = index / pictures_per_row;
    const std::size_t column = index % pictures_per_row;
    engine::object& thumb = panel->add_child("thumbnail");
    thumb.set_local_position({grid.x0 + static_cast<float>(column) * grid.cell,
                              grid.y0 - static_cast<float>(row) * grid.cell, grid.z});
    thumb.add_component<engine::ui_rect>(engine::vec2{grid.cell, grid.cell});
    auto& picture = thumb.add_component<engine::image>(thumbnail);
    picture.preserve_aspect = true;
    thumb.set_active(true);
}

void MBImagesFolderInput::report(const std::string& path,
                                 result<std::vector<engine::sprite_ptr>> checked) {
    authoring::show(error_msg, !checked);
    if (checked) {
        if (summary != nullptr) {
            summary->set_text(fmt::format("{} pictures", checked->size()));
        }
        if (_inputCB) {
            _inputCB(*std::move(checked), path);
        }
        return;
    }
    if (error_msg != nullptr) {
        error_msg->set_text(checked.error());
    }
    // Pictures checked before the refused one already have thumbnails in the panel, and these must
    // not remain under an error.
    remove_thumbnails();
    if (summary != nullptr) {
        summary->set_text("");
    }
    if (_inputCB) {
        _inputCB(std::nullopt, std::nullopt);
    }
}
