#pragma once

#include <optional>
#include <string>

#include "engine/io/file_io.hpp"

namespace engine {

/// Exchanges the entries `a` and `b` of the folder `folder` in one rename (RENAME_EXCHANGE),
/// so that a reader of either name finds the old entry or the new one, never neither; false
/// with `failure` set to the errno when it cannot (ENOENT: one is missing; EINVAL or ENOSYS:
/// the file system cannot exchange).
bool exchange_entries(int folder, const std::string& a, const std::string& b, int& failure);

/// A new folder ".NAME.PID-N.set" beside the entry NAME of a folder, where a replacement for
/// NAME is built apart from it; locked (flock) for as long as the object lives, so that no sweep
/// takes it, and removed with whatever is then under its name when the object goes.
class staged_folder {
  public:
    /// Makes the folder in `parent` (an open folder the caller reached without links).
    static std::optional<staged_folder> create(int parent, const std::string& name,
                                               std::string& error);
    staged_folder(staged_folder&& other) noexcept = default;
    staged_folder& operator=(staged_folder&&) = delete;
    ~staged_folder();

    /// The folder's name in its parent.
    const std::string& name() const { return _name; }
    /// The folder itself, open for the caller to fill.
    int fd() const { return _folder.get(); }

  private:
    staged_folder(unique_fd parent, std::string name, unique_fd folder)
        : _parent(std::move(parent)), _name(std::move(name)), _folder(std::move(folder)) {}

    unique_fd _parent;
    std::string _name;
    unique_fd _folder;  // holds the lock
};

/// Removes what killed replacements of the folder NAME left in `parent` (an open folder): the
/// folders ".NAME.PID-N.set" and ".NAME.PID-N.old" that no live process holds (an ".old" one
/// is put back as NAME when NAME is missing, since it is then the only whole set), and in NAME
/// itself the temporaries ".FILE.PID-N.tmp" and ".FILE.PID-N.old" of processes that no longer
/// run. What cannot be removed (a read-only disk) stays, without a word.
void sweep_unfinished_swaps(int parent, const std::string& name);

/// Removes from the open folder `folder` the temporaries ".FILE.PID-N.tmp" and backups
/// ".FILE.PID-N.old" (regular files) of processes that no longer run: what a killed writer
/// left beside the files it was replacing.
void sweep_dead_temporaries(int folder);

}  // namespace engine
