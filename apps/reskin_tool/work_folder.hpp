#pragma once

#include <filesystem>
#include <string>

#include "reskin/tooling/image_work_folders.hpp"

namespace reskin_tool {

/// A private temporary folder (mode 0700, `prefix` + six random characters, in TMPDIR or /tmp)
/// for what a command hands the game: scripts, preferences, drawings. Locked while it lives, so
/// that the folders of runs killed outright are swept by the next run, which this does first.
/// Removed with everything in it when it goes; empty path when it could not be made, and
/// `error` says why.
class work_folder {
  public:
    explicit work_folder(const std::string& prefix) : _folder(swept_temporary(prefix), prefix) {}

    const std::filesystem::path& path() const { return _folder.Path(); }
    const std::string& error() const { return _folder.Error(); }

  private:
    /// The temporary folder, once the leftovers of `prefix` are swept from it.
    static std::filesystem::path swept_temporary(const std::string& prefix) {
        std::error_code code;
        std::filesystem::path folder = std::filesystem::temp_directory_path(code);
        if (code) {
            folder = "/tmp";
        }
        Core::LockedWorkFolder::SweepLeftovers(folder, prefix);
        return folder;
    }

    Core::LockedWorkFolder _folder;
};

}  // namespace reskin_tool
