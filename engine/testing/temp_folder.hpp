#pragma once

#include <filesystem>
#include <string_view>

namespace engine::testing {

/// A new folder of its own under the system's temporary folder, removed with everything in it
/// when the object goes.
class temp_folder {
  public:
    /// Makes "<temporary folder>/<prefix>_XXXXXX"; throws when no folder can be made.
    explicit temp_folder(std::string_view prefix = "memory_test");
    ~temp_folder();
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;

    const std::filesystem::path& path() const { return _path; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const {
        return _path / relative;
    }

  private:
    std::filesystem::path _path;
};

}  // namespace engine::testing
