#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "engine/io/file_io.hpp"

namespace Core {

/// A folder that the image and icon steps work in, made new under `parent` as `prefix` and six
/// random characters (mode 0700), and locked (flock on the folder) for as long as the object
/// lives. A run that is killed outright leaves its folder unlocked: the next run's
/// `SweepLeftovers` removes it. Removed with everything in it when the object goes (unless
/// `Keep`); `Path` is empty, and `Error` says why, when it could not be made.
class LockedWorkFolder {
  public:
    LockedWorkFolder(const std::filesystem::path& parent, const std::string& prefix);
    ~LockedWorkFolder();
    LockedWorkFolder(const LockedWorkFolder&) = delete;
    LockedWorkFolder& operator=(const LockedWorkFolder&) = delete;

    const std::filesystem::path& Path() const { return _path; }
    const std::string& Error() const { return _error; }
    /// Leaves the folder in place when the object goes (its content moved elsewhere already).
    void Keep() { _keep = true; }

    /// The file inside a folder that says its maker holds its lock.
    static constexpr const char* LOCKED_MARK = ".locked";
    /// How old a folder without that mark must be before a sweep takes it: a run between making
    /// its folder and locking it is younger.
    static constexpr std::chrono::seconds UNMARKED_GRACE{60};

    /// Removes the folders `prefix` + six characters directly under `parent` that are this
    /// user's and that no living run holds locked (marked, or unmarked and older than the
    /// grace); links and anything else are left alone. How many it removed.
    static int SweepLeftovers(const std::filesystem::path& parent, const std::string& prefix);

    /// Removes every folder that objects of this process still hold: what a process told to
    /// stop does last, when it cannot wait for them to go. Any thread may call it.
    static void RemoveAllLive();

  private:
    std::filesystem::path _path;
    std::string _error;
    engine::unique_fd _lock;
    bool _keep = false;
};

}  // namespace Core
