/*
 * Builds a form from the records' field descriptions and exports what the user chose as a package.
 * GenerateUI creates a widget for each sprite, folder or colour attribute, and each widget's
 * callback writes the value into the record's field and the path or text into a map keyed by
 * widget. Export works from those maps alone: it stops at an entry without a value, asks for a
 * destination and hands the plan to the package writer. start has to run before GenerateUI,
 * because it registers the widget templates.
 */
#include "reskin/authoring/MBPropsToFiles.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/formats/html_color.hpp"
#include "engine/io/file_io.hpp"
#include "engine/platform/clock.hpp"
#include "engine/platform/file_dialog.hpp"
#include "engine/ui/ui_element.hpp"
#include "reskin/authoring/reskin_package.hpp"
#include "reskin/authoring/widget_support.hpp"
#include "reskin/runtime/ReskinRunTimeManager.hpp"

namespace fs = std::filesystem;

namespace {

using reskinScripts::FieldColor;
using reskinScripts::FieldSprite;
using reskinScripts::FieldSpritesFolder;

constexpr float first_gap = 50.0f;   // below the start marker, in canvas units
constexpr float widget_gap = 10.0f;  // between widgets
constexpr float panel_margin = 100.0f;

}  // namespace

void MBPropsToFiles::start() {
    // Set for the scenes opened from the form too: the icon preview reads the mode to decide
    // whether its back key returns here.
    ReskinRunTimeManager::IsInReskinMode = true;
    DataInput[typeid(FieldSprite)] = "image_input/image_input";
    DataInput[typeid(FieldColor)] = "color_picker/color_picker";
    DataInput[typeid(FieldSpritesFolder)] = "images_folder_input/images_folder_input";
    // Set last, once the templates are registered, because code waiting for the form may generate
    // the widgets as soon as it has started.
    _is_started = true;
}

void MBPropsToFiles::GenerateUI(std::type_index class_type, std::string out_put_ext,
                                std::string id_for_save, std::string play_scene) {
    _out_put_ext = std::move(out_put_ext);
    // Needed before anything below: the key of the last export folder and the id of each widget
    // are built from it.
    _id_for_save = std::move(id_for_save);
    _play_scene = std::move(play_scene);
    // An export that was killed (or cut off by a power loss) left its staging folder beside
    // its package; the folder of the last export is where to look.
    const std::string last_folder = authoring::remembered(export_folder_key());
    if (!last_folder.empty()) {
        authoring::remove_dead_exports(last_folder);
    }
    const engine::vec3 marker =
        startPosition != nullptr ? startPosition->local_position() : engine::vec3{};
    const float cur_x = marker.x;
    // The y of the next widget, running downwards. With the marker at 0 the first widget sits at
    // -50; if it is 80 high, the next one sits at -50 - 80 - 10 = -140.
    float cur_y = marker.y - first_gap;
    // A list set on the form takes precedence over the global one. Widget callbacks keep pointers
    // to the fields in it, so the list must outlive the widgets and must not be reallocated.
    const std::vector<ReskinRecordInfo>& all = records != nullptr ? *records : reskin_records();
    for (const ReskinRecordInfo& record : all) {
        if (!record.carries(class_type)) {
            continue;
        }
        for (const ReskinFieldInfo& field : record.Fields) {
            // The three tests are independent, so a field carrying several of these attributes
            // gets a widget for each.
            if (const auto* sprite = field.attribute<FieldSprite>()) {
                cur_y = cur_y - processFieldImagePath(field, *sprite, cur_x, cur_y) - widget_gap;
            }
            if (const auto* folder = field.attribute<FieldSpritesFolder>()) {
                cur_y =
                    cur_y - processFieldSpritesFolder(field, *folder, cur_x, cur_y) - widget_gap;
            }
            if (const auto* colour = field.attribute<FieldColor>()) {
                cur_y = cur_y - processFieldColor(field, *colour, cur_x, cur_y) - widget_gap;
            }
        }
    }
    if (generatedPanel != nullptr) {
        if (auto* r = generatedPanel->get_component<engine::ui_rect>()) {
            // With the marker at 0, cur_y is negative by now, so subtracting it adds the height
            // used: ending at -140 gives 100 + 140 = 240.
            r->size.y = panel_margin - cur_y;
        }
    }
}

// Gives null when the kind has no template, when there is no panel, or when the template cannot be
// instantiated; the callers then skip the field, and the form is built without it.
engine::object* MBPropsToFiles::make_widget(std::type_index kind, float cur_x, float cur_y) {
    const auto path = DataInput.find(kind);
    if (path == DataInput.end() || generatedPanel == nullptr) {
        engine::log_error("The form has no widget template for a field: it has not started yet");
        return nullptr;
    }
    engine::object* copy = get_world().instantiate(path->second, *generatedPanel);
    if (copy != nullptr) {
        copy->set_local_position({cur_x, cur_y, 0.0f});
        _widgets.push_back(copy);
    }
    return copy;
}

float MBPropsToFiles::height_of(const engine::object* widget) {
    const auto* r = widget != nullptr ? widget->get_component<engine::ui_rect>() : nullptr;
    // A missing widget counts as height 0, so the layout then moves on by the gap alone.
    return r != nullptr ? r->size.y : 0.0f;
}

float MBPropsToFiles::processFieldImagePath(const ReskinFieldInfo& field,
                                            const FieldSprite& pathes_props, float cur_x,
                                            float cur_y) {
    engine::object* copy = make_widget(typeid(FieldSprite), cur_x, cur_y);
    IMBImageInput* mb = copy != nullptr ? copy->get_component<IMBImageInput>() : nullptr;
    // A copy without the expected interface keeps its place in the layout but gets no map entry,
    // so the export does not ask for it.
    if (mb == nullptr) {
        return height_of(copy);
    }
    const engine::vec2 size{pathes_props.size.x, pathes_props.size.y};
    // Entered without a path before Init, so that a picture nobody ever chose is still reported as
    // missing by the export.
    imagesPathes.set(mb,
                     ExportCopyData{pathes_props.title, std::nullopt, pathes_props.export_, size});
    const std::string id = getIdForSaving();
    copy->set_name(id);  // scripts and dumps find a widget by its id
    const ReskinFieldInfo* target = &field;
    const std::string title = pathes_props.title;
    const std::string to = pathes_props.export_;
    // The callback owns copies of the strings, but holds the form, the field and the widget by
    // bare pointer, so all three have to be alive whenever the widget reports. A refused or
    // cleared picture arrives as a null sprite without a path and empties both the field and the
    // export entry.
    mb->Init(id, title, size,
             [this, target, mb, title, to, size](const engine::sprite_ptr& sprite,
                                                 std::optional<std::string> path) {
                 target->set(sprite);
                 imagesPathes.set(mb, ExportCopyData{title, std::move(path), to, size});
             });
    return height_of(copy);
}

float MBPropsToFiles::processFieldSpritesFolder(const ReskinFieldInfo& field,
                                                const FieldSpritesFolder& sprites_folder_props,
                                                float cur_x, float cur_y) {
    engine::object* copy = make_widget(typeid(FieldSpritesFolder), cur_x, cur_y);
    IImagesFolderInput* mb = copy != nullptr ? copy->get_component<IImagesFolderInput>() : nullptr;
    if (mb == nullptr) {
        return height_of(copy);
    }
    const engine::vec2 size{sprites_folder_props.size.x, sprites_folder_props.size.y};
    // As with a single picture, the entry exists from the start without a path, so an untouched
    // folder blocks the export.
    folderPathes.set(mb, ExportCopyData{sprites_folder_props.title, std::nullopt,
                                        sprites_folder_props.export_, size});
    const std::string id = getIdForSaving();
    copy->set_name(id);  // scripts and dumps find a widget by its id
    const ReskinFieldInfo* target = &field;
    const std::string title = sprites_folder_props.title;
    const std::string to = sprites_folder_props.export_;
    mb->Init(
        id, title, sprites_folder_props.sprites_count_min, size,
        [this, target, mb, title, to, size](std::optional<std::vector<engine::sprite_ptr>> sprites,
                                            std::optional<std::string> path) {
            // An empty optional is passed on as it is, so the field can tell no folder from a list
            // of sprites.
            target->set(SpriteList(std::move(sprites)));
            folderPathes.set(mb, ExportCopyData{title, std::move(path), to, size});
        });
    return height_of(copy);
}

float MBPropsToFiles::processFieldColor(const ReskinFieldInfo& field, const FieldColor& color_props,
                                        float cur_x, float cur_y) {
    engine::object* copy = make_widget(typeid(FieldColor), cur_x, cur_y);
    IColorPicker* mb = copy != nullptr ? copy->get_component<IColorPicker>() : nullptr;
    if (mb == nullptr) {
        return height_of(copy);
    }
    stringsProps.set(mb,
                     ExportStringPropData{color_props.title, color_props.prop_name, std::nullopt});
    const std::string id = getIdForSaving();
    copy->set_name(id);  // scripts and dumps find a widget by its id
    const ReskinFieldInfo* target = &field;
    const std::string title = color_props.title;
    const std::string prop_name = color_props.prop_name;
    mb->Init(id, title, [this, target, mb, title, prop_name](engine::optional_color colour) {
        std::optional<std::string> data;
        // With no colour chosen the text stays absent rather than becoming some default, and the
        // export stops at this field.
        if (colour.has_value) {
            data = engine::format_html_color(colour.value);
        }
        stringsProps.set(mb, ExportStringPropData{title, prop_name, std::move(data)});
        target->set(colour);
    });
    return height_of(copy);
}

std::string MBPropsToFiles::getIdForSaving() {
    // The number follows creation order: the prefix "icon" gives "icon1", "icon2" and so on.
    // Widgets remember their choices under these ids, so inserting or reordering fields shifts the
    // later numbers and attaches old choices to other fields. Call this once per widget.
    ++_id_counter;
    return _id_for_save + std::to_string(_id_counter);
}

void MBPropsToFiles::Play() {
    get_world().load_scene(_play_scene);
}

void MBPropsToFiles::Import() {
    get_world().load_scene(_play_scene);
}

void MBPropsToFiles::Export() {
    // A cancelled dialog counts as success, so it clears an earlier error text just as a finished
    // export does.
    const result<void> exported = tryExport();
    if (importErr != nullptr) {
        importErr->set_text(exported ? std::string() : "Error:" + exported.error());
    }
}

result<void> MBPropsToFiles::tryExport() {
    authoring::package_plan plan;
    // All three maps are checked before the dialog opens, so the user is not asked for a
    // destination while something is missing. Only the first gap found is named.
    for (const auto& [widget, record] : imagesPathes) {
        if (!record.from) {
            return fail_with(record.title + " is missing");
        }
        plan.pictures.push_back(record);
    }
    for (const auto& [widget, record] : folderPathes) {
        if (!record.from) {
            return fail_with(record.title + " is missing");
        }
        plan.folders.push_back(record);
    }
    plan.props.string_props.reserve(stringsProps.size());
    for (const auto& [widget, record] : stringsProps) {
        if (!record.data) {
            return fail_with(record.title + " is missing");
        }
        plan.props.string_props.push_back({record.prop_name, *record.data});
    }
    engine::save_file_request request;
    request.title = "Export file";
    request.directory = "";
    // A time stamp to the second, year first, so that default names sort by time and seldom
    // collide.
    request.default_name = engine::format_ticks(engine::now_ticks(), "%Y-%m-%d-%H-%M-%S");
    request.extension = _out_put_ext;
    const engine::dialog_result chosen = engine::file_dialogs().save_file(request);
    // Cleared before the answer is examined, so that an earlier "Saved" line does not linger after
    // a cancelled or failed export.
    if (exportInfo != nullptr) {
        exportInfo->set_text("");
    }
    if (chosen.failed()) {
        return fail_with(chosen.error);
    }
    if (chosen.cancelled()) {
        return {};
    }
    const std::string& answer = chosen.paths.front();
    fs::path destination = engine::normal_absolute(answer);
    // An answer that ends in a separator (or in "." or "..") names a folder: the package
    // would become a hidden ".reskin" file in it.
    const std::string leaf = fs::path(answer).filename().string();
    // The answer is tested as it was given, because the trailing separator or dot may no longer be
    // there in the normalised destination.
    if (answer.ends_with('/') || leaf == "." || leaf == "..") {
        return fail_with(
            fmt::format("{} is a folder: give the package a name in it", destination.string()));
    }
    // The build tooling looks for this extension; a name chosen without it gets it.
    const std::string extension = "." + _out_put_ext;
    // The extension is appended, not swapped, so dots in a name survive: with "reskin" as the
    // extension, "icon.v2" becomes "icon.v2.reskin", while "icon.reskin" stays as it is. The
    // comparison is case-sensitive.
    if (destination.extension() != extension) {
        destination += extension;
    }
    _lastExportPath = destination.string();
    plan.destination = destination;
    // Remembered before anything is written: if this export is killed, the form's next start
    // knows where its staging folder was left.
    authoring::remember(export_folder_key(), destination.parent_path().string());
    if (auto written = authoring::write_reskin_package(plan, copyFile); !written) {
        engine::log_error("Export failed: " + written.error());
        return written;
    }
    engine::log_info("Exported the reskin package " + _lastExportPath);
    // The dialog service hears of the file only after the write succeeded; each earlier return
    // skips this.
    engine::file_dialogs().saved(_lastExportPath);
    if (exportInfo != nullptr) {
        exportInfo->set_text(authoring::one_line_path(*exportInfo, "Saved ", _lastExportPath));
    }
    return {};
}

// Includes the form's own prefix, so forms with different prefixes remember separate folders.
// GenerateUI reads the key and tryExport writes it.
std::string MBPropsToFiles::export_folder_key() const {
    return fmt::format("{0}{1}", EXPORT_FOLDER_KEY, _id_for_save);
}

result<void> MBPropsToFiles::copyFile(const fs::path& from, const fs::path& new_path) {
    std::error_code code;
    const fs::path folder = new_path.parent_path();
    // A bare file name has an empty parent, meaning the current folder, so there is nothing to
    // create. If is_directory leaves an error for an absent folder, create_directories overwrites
    // it, and the test below sees only the creation's outcome.
    if (!folder.empty() && !fs::is_directory(folder, code)) {
        fs::create_directories(folder, code);
        if (code) {
            return fail_with(fmt::format("can't create {}: {}", folder.string(), code.message()));
        }
    }
    // Copied by the platform's own calls, so that a failed write says why (a full disk), where
    // the library's copy would only say "Input/output error".
    const auto failed = [&](const std::string& why) {
        return fail_with(
            fmt::format("can't copy {} to {}: {}", from.string(), new_path.string(), why));
    };
    std::string why;
    // Both descriptors are held by owners that close them, so the early returns below leak
    // nothing.
    const engine::unique_fd in = engine::open_regular_file(from, why);
    if (!in) {
        return failed(why);
    }
    // An existing file is emptied and overwritten, but a symbolic link as the last path component
    // makes the open fail instead of being followed. The mode applies only to a newly created
    // file, and the umask still narrows it.
    engine::unique_fd out(
        ::open(new_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!out) {
        return failed(std::strerror(errno));
    }
    // The output is closed explicitly because some file systems report a failed write only at
    // close, and a destructor could not pass that on. After a failure a partial file may remain at
    // new_path; removing it is left to the caller.
    if (!engine::copy_all(in.get(), out.get(), why) || !out.close(why)) {
        return failed(why);
    }
    return {};
}
