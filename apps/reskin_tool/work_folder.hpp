#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/io/file_io.hpp"

namespace reskin_tool {

/// A private temporary folder (mode 0700, `prefix` + six random characters) for what a command
/// hands the game: scripts, preferences, drawings. Removed with everything in it when it goes;
/// empty path when it could not be made.
class work_folder {
  public:
    explicit work_folder(const std::string& prefix) {
        std::error_code code;
        std::string pattern =
            (std::filesystem::temp_directory_path(code) / (prefix + "XXXXXX")).string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            _path = pattern;
        }
    }
    ~work_folder() {
        if (!_path.empty()) {
            std::string ignored;
            engine::remove_tree(_path, ignored);
        }
    }
    work_folder(const work_folder&) = delete;
    work_folder& operator=(const work_folder&) = delete;

    const std::filesystem::path& path() const { return _path; }

  private:
    std::filesystem::path _path;
};

}  // namespace reskin_tool
