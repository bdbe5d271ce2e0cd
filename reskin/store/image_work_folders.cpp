/*
 * Makes uniquely named work folders, removes them when their objects go, and clears away those
 * left by dead runs. Ownership is shown by an flock, which the kernel drops when the process dies,
 * so a later sweep can tell a dead run's folder from a living one's with no clean-up having run.
 * The constructor, the destructor and RemoveAllLive also share one mutex-guarded list of this
 * process's folders.
 */
#include "reskin/store/image_work_folders.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

namespace Core {
namespace {

// Must equal the number of X characters in the constructor's mkdtemp pattern, or the sweep would
// match no folder made here.
constexpr std::size_t RANDOM_CHARACTERS = 6;

/// The folders the objects of this process hold. Never freed: a thread that stops the process
/// may read it while the process exits.
struct live_folders {
    std::mutex mutex;
    std::vector<std::filesystem::path> paths;
};

live_folders& live() {
    static auto* folders = new live_folders;
    return *folders;
}

}  // namespace

LockedWorkFolder::LockedWorkFolder(const std::filesystem::path& parent, const std::string& prefix) {
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        _error =
            fmt::format("can't create a folder in {}: {}", parent.string(), std::strerror(errno));
        return;
    }
    engine::unique_fd lock(
        ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // The mark is made once the lock is held, so a sweep that finds it unlocked knows its maker
    // is gone.
    const bool locked = lock && ::flock(lock.get(), LOCK_EX) == 0;
    engine::unique_fd mark(locked ? ::openat(lock.get(), LOCKED_MARK,
                                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                             0600)
                                  : -1);
    // There is no mark when the open, the lock or the mark itself failed. The message is built
    // first because remove_tree may overwrite errno.
    if (!mark) {
        _error = fmt::format("can't lock the folder {}: {}", pattern, std::strerror(errno));
        std::string ignored;
        engine::remove_tree(pattern, ignored);
        return;
    }
    // Set only on full success: by an empty path the destructor knows that there is nothing to
    // unlist or remove.
    _path = pattern;
    _lock = std::move(lock);
    const std::lock_guard guard(live().mutex);
    live().paths.push_back(_path);
}

LockedWorkFolder::~LockedWorkFolder() {
    if (_path.empty()) {
        return;
    }
    {
        const std::lock_guard guard(live().mutex);
        std::erase(live().paths, _path);
    }
    // The lock member closes only after this body has run, so a sweep still finds the folder
    // locked while it is being deleted.
    if (!_keep) {
        std::string ignored;
        engine::remove_tree(_path, ignored);
    }
}

void LockedWorkFolder::RemoveAllLive() {
    const std::lock_guard guard(live().mutex);
    for (const std::filesystem::path& path : live().paths) {
        std::string ignored;
        engine::remove_tree(path, ignored);
    }
}

int LockedWorkFolder::SweepLeftovers(const std::filesystem::path& parent,
                                     const std::string& prefix) {
    engine::unique_fd folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        return 0;
    }
    // Names are collected first and judged afterwards, so no folder is removed while the listing
    // is being read.
    std::vector<std::string> names;
    if (DIR* listing = ::fdopendir(::dup(folder.get()))) {
        while (const dirent* entry = ::readdir(listing)) {
            const std::string name = entry->d_name;
            if (name.size() == prefix.size() + RANDOM_CHARACTERS && name.starts_with(prefix)) {
                names.push_back(name);
            }
        }
        ::closedir(listing);
    }
    int removed = 0;
    for (const std::string& name : names) {
        struct stat info {};
        if (::fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
            continue;
        }
        engine::unique_fd candidate(
            ::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // The lock taken here is held to the end of the iteration, so two sweeps can't be removing
        // the same folder at once.
        if (!candidate || ::flock(candidate.get(), LOCK_EX | LOCK_NB) != 0) {
            continue;  // a living run's
        }
        struct stat mark {};
        const bool marked =
            ::fstatat(candidate.get(), LOCKED_MARK, &mark, AT_SYMLINK_NOFOLLOW) == 0;
        // With the grace of 60, an unmarked folder last changed 60 seconds ago is left alone and
        // one changed 61 seconds ago is taken.
        const bool old = std::time(nullptr) - info.st_mtime > UNMARKED_GRACE.count();
        if (!marked && !old) {
            continue;
        }
        std::string ignored;
        if (engine::remove_tree(parent / name, ignored)) {
            ++removed;
        }
    }
    return removed;
}

}  // namespace Core
