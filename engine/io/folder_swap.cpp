#include "engine/io/folder_swap.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

namespace engine {
namespace {

std::atomic<unsigned> staged_counter{0};

/// The process id in a name made as ".STEM.PID-N.KIND", when `name` is one of the given kind.
std::optional<long> owner_of(std::string_view name, std::string_view stem, std::string_view kind) {
    // ".": the leading dot, the dot after the stem and the one before the kind.
    if (name.size() < stem.size() + kind.size() + 5 || name.front() != '.' ||
        !name.ends_with(kind) || name[name.size() - kind.size() - 1] != '.') {
        return std::nullopt;
    }
    std::string_view middle = name.substr(0, name.size() - kind.size() - 1);
    if (!stem.empty()) {
        if (!middle.substr(1).starts_with(stem) || middle.size() <= stem.size() + 1 ||
            middle[stem.size() + 1] != '.') {
            return std::nullopt;
        }
        middle.remove_prefix(stem.size() + 2);
    } else {
        const std::size_t dot = middle.rfind('.');
        if (dot == 0 || dot == std::string_view::npos) {
            return std::nullopt;
        }
        middle.remove_prefix(dot + 1);
    }
    const std::size_t dash = middle.find('-');
    if (dash == std::string_view::npos) {
        return std::nullopt;
    }
    long pid = 0;
    const auto [end, code] = std::from_chars(middle.data(), middle.data() + dash, pid);
    if (code != std::errc() || end != middle.data() + dash || pid <= 0) {
        return std::nullopt;
    }
    return pid;
}

bool process_runs(long pid) {
    return pid == static_cast<long>(::getpid()) || ::kill(static_cast<pid_t>(pid), 0) == 0 ||
           errno == EPERM;
}

/// True when no process holds the folder's lock (and none can take it while `held` is open).
bool unlocked(int parent, const std::string& name, unique_fd& held) {
    held =
        unique_fd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return held && ::flock(held.get(), LOCK_EX | LOCK_NB) == 0;
}

/// The names in an open folder; none when it cannot be listed.
std::vector<std::string> names_in(int folder) {
    return engine::names_in_folder(folder).value_or(std::vector<std::string>{});
}

}  // namespace

bool exchange_entries(int folder, const std::string& a, const std::string& b, int& failure) {
    if (::renameat2(folder, a.c_str(), folder, b.c_str(), RENAME_EXCHANGE) == 0) {
        failure = 0;
        return true;
    }
    failure = errno;
    return false;
}

std::optional<staged_folder> staged_folder::create(int parent, const std::string& name,
                                                   std::string& error) {
    unique_fd parent_fd(::dup(parent));
    if (!parent_fd) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string staged = fmt::format(".{}.{}-{}.set", name.substr(0, 200),
                                         static_cast<long>(::getpid()), staged_counter++);
        if (::mkdirat(parent, staged.c_str(), 0777) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            error = fmt::format("can't create {}: {}", staged, std::strerror(errno));
            return std::nullopt;
        }
        unique_fd folder(
            ::openat(parent, staged.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder || ::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) {
            error = fmt::format("can't lock {}: {}", staged, std::strerror(errno));
            std::string ignored;
            remove_tree_at(parent, staged, ignored);
            return std::nullopt;
        }
        return staged_folder(std::move(parent_fd), std::move(staged), std::move(folder));
    }
    error = "no free name for a staging folder";
    return std::nullopt;
}

staged_folder::~staged_folder() {
    if (_parent && _folder) {
        std::string ignored;
        remove_tree_at(_parent.get(), _name, ignored);
    }
}

void sweep_unfinished_swaps(int parent, const std::string& name) {
    for (const std::string& entry : names_in(parent)) {
        const std::optional<long> set_owner = owner_of(entry, name, "set");
        const std::optional<long> old_owner = owner_of(entry, name, "old");
        const std::optional<long> owner = set_owner ? set_owner : old_owner;
        // A live run's folder is locked; its owner running also spares one made an instant
        // ago, not locked yet.
        unique_fd held;
        if (!owner || process_runs(*owner) || !unlocked(parent, entry, held)) {
            continue;
        }
        struct stat info {};
        const bool name_missing =
            ::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
        if (old_owner && name_missing &&
            ::renameat(parent, entry.c_str(), parent, name.c_str()) == 0) {
            continue;
        }
        std::string ignored;
        remove_tree_at(parent, entry, ignored);
    }
    const unique_fd folder(
        ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder) {
        sweep_dead_temporaries(folder.get());
    }
}

void sweep_dead_temporaries(int folder) {
    for (const std::string& entry : names_in(folder)) {
        std::optional<long> owner = owner_of(entry, "", "tmp");
        if (!owner) {
            owner = owner_of(entry, "", "old");
        }
        struct stat info {};
        if (owner && !process_runs(*owner) &&
            ::fstatat(folder, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode)) {
            ::unlinkat(folder, entry.c_str(), 0);
        }
    }
}

}  // namespace engine
