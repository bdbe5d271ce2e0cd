#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/object.hpp"
#include "engine/core/result.hpp"
#include "engine/core/routine.hpp"
#include "engine/ui/text.hpp"
#include "reskin/authoring/widget_interfaces.hpp"
#include "reskin/authoring/widget_support.hpp"

/// The input of a folder of card pictures, each of an exact size and at least a given number
/// of them: a folder dialog, a grid of thumbnails of the accepted pictures, the prompt or the
/// reason the folder was refused, and the choice remembered under "imgs_folder_inpt" + the id.
class MBImagesFolderInput : public engine::component, public IImagesFolderInput {
  public:
    static constexpr const char* IMAGES_FOLDER_INPUT_KEY = "imgs_folder_inpt";

    // Set in the template.
    engine::text* title = nullptr;
    engine::text* error_msg = nullptr;
    /// Holds the thumbnails as its children; its rectangle bounds their grid.
    engine::object* panel = nullptr;
    /// Shows how many pictures were accepted; may be null.
    engine::text* summary = nullptr;

    void Init(std::string id, std::string a_title, int images_count, engine::vec2 size,
              InputCB inputCB) override;
    /// Restores the remembered folder, or shows the prompt.
    void start() override;

    /// Button action: picks a folder through the folder dialog and checks it.
    void CooseFolder();
    /// Button action: forgets the folder.
    void Clear();

    std::string getSavingKey() const;
    /// Checks the folder at `path`, shows the outcome and reports it to the form.
    void processFilePath(const std::string& path);
    /// Shows the prompt naming the least count and the required size.
    void initErrorMsg();

    const std::string& id() const { return _id; }
    /// The thumbnails shown now (those going at the end of the frame not counted).
    std::size_t thumbnail_count() const;

    /// The files a folder holds directly, as the file system lists them: everything that is
    /// not a folder (sub-folders are not looked into).
    static std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder);

  private:
    /// Where the thumbnails go: rows of eight cells, each as high as the panel shared by the rows.
    struct thumbnail_grid {
        float cell = 0.0f;  // canvas units
        float x0 = 0.0f, y0 = 0.0f, z = 0.0f;
    };

    void remove_thumbnails();
    /// The files the folder holds, or what is wrong with the folder itself (not there, too few
    /// files).
    result<std::vector<std::filesystem::path>> folder_files(const std::string& path);
    thumbnail_grid grid_for(std::size_t count) const;
    /// Checks the pictures files[begin, end) against the size, adding a thumbnail of each
    /// accepted one to the panel and its sprite to `sprites`; stops at the first refused one and
    /// gives its error.
    result<void> check_and_show(const std::vector<std::filesystem::path>& files,
                                const thumbnail_grid& grid, std::size_t begin, std::size_t end,
                                std::vector<engine::sprite_ptr>& sprites);
    /// The same over the whole folder a slice a frame, its progress shown, then the report.
    engine::routine check_in_slices(std::string path, std::vector<std::filesystem::path> files);
    void add_thumbnail(const thumbnail_grid& grid, std::size_t index,
                       const engine::sprite_ptr& thumbnail);
    /// Shows the folder's outcome (its pictures' sprites, or why it is refused) and reports it
    /// to the form.
    void report(const std::string& path, result<std::vector<engine::sprite_ptr>> checked);

    engine::vec2 _size;
    int _images_min_count = 0;
    InputCB _inputCB;
    authoring::life_token _alive = authoring::new_life_token();
    engine::routine_handle _checking;
    std::string _id;
};
