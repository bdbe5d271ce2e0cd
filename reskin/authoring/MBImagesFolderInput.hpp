#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/object.hpp"
#include "engine/ui/text.hpp"
#include "reskin/authoring/widget_interfaces.hpp"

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
    void remove_thumbnails();

    engine::vec2 _size;
    int _images_min_count = 0;
    InputCB _inputCB;
    std::string _id;
};
