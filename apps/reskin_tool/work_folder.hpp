#pragma once

#include <sys/stat.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "reskin/store/image_work_folders.hpp"

namespace reskin_tool {

/// A private temporary folder (mode 0700, `prefix` + six random characters, in TMPDIR or /tmp
/// when TMPDIR is unset or empty) for what a command hands the game: scripts, preferences,
/// drawings. Locked while it lives, so that the folders of runs killed outright are swept by
/// the next run, which this does first. Removed with everything in it when it goes; empty path
/// when it could not be made, and `error` says why. A TMPDIR that names no folder is that
/// error, never passed over for /tmp: a job gives its steps a TMPDIR of its own so that what
/// they leave goes with the job.
class work_folder {
  public:
    explicit work_folder(const std::string& prefix) {
        const std::optional<std::filesystem::path> parent = temporary_folder(_problem);
        if (!parent) {
            return;
        }
        Core::LockedWorkFolder::SweepLeftovers(*parent, prefix);
        _folder.emplace(*parent, prefix);
        _problem = _folder->Error();
    }

    const std::filesystem::path& path() const { return _folder ? _folder->Path() : _none; }
    const std::string& error() const { return _problem; }

  private:
    /// TMPDIR when it is set, as long as it is a folder; /tmp when it is unset or empty.
    static std::optional<std::filesystem::path> temporary_folder(std::string& problem) {
        const char* set = std::getenv("TMPDIR");
        if (set == nullptr || *set == '\0') {
            return std::filesystem::path("/tmp");
        }
        struct stat info {};
        if (::stat(set, &info) != 0) {
            problem =
                fmt::format("can't make a work folder in TMPDIR {}: {}", set, std::strerror(errno));
            return std::nullopt;
        }
        if (!S_ISDIR(info.st_mode)) {
            problem = fmt::format("can't make a work folder in TMPDIR {}: it is not a folder", set);
            return std::nullopt;
        }
        return std::filesystem::path(set);
    }

    std::string _problem;
    std::optional<Core::LockedWorkFolder> _folder;
    std::filesystem::path _none;
};

}  // namespace reskin_tool
