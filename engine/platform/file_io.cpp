/*
 * Moves whole files between disk and memory, removes trees and compares paths, reporting failure
 * through the return value and a text in `error` instead of throwing filesystem errors. Reading
 * and private creation work on raw descriptors, while the other writes go through a stdio handle
 * that closes itself on early returns. Text writes pass through the byte writer, and replacement
 * adds a rename on top of them. The containment test relies on the path normaliser to give both
 * sides the same shape. No state is kept between calls.
 */
#include "engine/platform/file_io.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace engine {
namespace {

// Serves the early error returns, where the result of closing no longer matters; unique_ptr skips
// it for a null handle, so a failed fopen closes nothing.
struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using file_handle = std::unique_ptr<std::FILE, file_closer>;

}  // namespace

std::optional<std::vector<unsigned char>> read_file_bytes(const std::filesystem::path& path,
                                                          std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    // Zeroed so that S_ISDIR is false when fstat itself fails, and the error text then comes from
    // errno.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? "it is a folder" : std::strerror(errno);
        ::close(fd);
        return std::nullopt;
    }
    // One read into a buffer of the file's size; a file that grows meanwhile is read on.
    std::vector<unsigned char> bytes(S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size)
                                                           : 0);
    std::size_t used = 0;
    for (;;) {
        // The buffer must have room before each read, since a read of zero bytes returns 0 and
        // would pass for the end of the file. A 100-byte file fills its buffer at once, grows it
        // to 65536, reads 0 and is cut back to 100. Pipes and devices start from an empty buffer
        // and take the same path.
        if (used == bytes.size()) {
            bytes.resize(std::max<std::size_t>(bytes.size() * 2, 1 << 16));
        }
        const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        used += static_cast<std::size_t>(got);
    }
    ::close(fd);
    bytes.resize(used);
    return bytes;
}

bool write_file_bytes(const std::filesystem::path& path, std::span<const unsigned char> bytes,
                      std::string& error) {
    // Mode "wb" empties an existing file on opening, so a failure after this point has already
    // lost the old content.
    file_handle file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    // Empty input skips the write and still leaves an empty file.
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        error = std::strerror(errno);
        return false;
    }
    // A full disk may only show when the buffered bytes are flushed at close.
    if (std::fclose(file.release()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool write_text_file(const std::filesystem::path& path, std::string_view text, std::string& error) {
    return write_file_bytes(
        path, std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()), error);
}

bool replace_file_contents(const std::filesystem::path& path, std::string_view text,
                           std::string& error) {
    std::filesystem::path temporary = path;
    // The temporary name stays in the target's folder, so the rename does not cross file systems
    // and swaps the content in one step. With process id 4321, "a.json" is written as
    // "a.json.tmp4321".
    temporary += fmt::format(".tmp{}", static_cast<long>(::getpid()));
    if (!write_text_file(temporary, text, error)) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    std::error_code code;
    std::filesystem::rename(temporary, path, code);
    if (code) {
        // The message is taken first because the removal below overwrites `code`.
        error = code.message();
        std::filesystem::remove(temporary, code);
        return false;
    }
    return true;
}

bool create_private_file(const std::filesystem::path& path, std::string_view text,
                         std::string& error) {
    // O_EXCL refuses any existing entry, a symbolic link included, and the mode is given at
    // creation, so the file is never open to others even briefly.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    // A write may take only part of the text, so each round continues from `done`.
    while (done < text.size()) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0) {
            error = std::strerror(errno);
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    if (::close(fd) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool remove_tree(const std::filesystem::path& path, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code code;
    // Looks at the entry itself, so a link to a folder is removed as a link and its target is left
    // alone.
    const fs::file_status status = fs::symlink_status(path, code);
    if (!fs::exists(status)) {
        return true;
    }
    if (fs::is_directory(status)) {
        // The top folder must be readable and searchable before the iterator opens it; deeper
        // folders get the same rights when visited, before the iterator steps into them.
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, code);
        for (auto it = fs::recursive_directory_iterator(path, code);
             !code && it != fs::recursive_directory_iterator(); it.increment(code)) {
            // Changing permissions follows links, which would alter a target outside the tree.
            if (it->is_symlink(code)) {
                continue;
            }
            const fs::perms wanted = it->is_directory(code)
                                         ? fs::perms::owner_all
                                         : fs::perms::owner_read | fs::perms::owner_write;
            fs::permissions(it->path(), wanted, fs::perm_options::add, code);
            // One entry that refuses the change must not end the loop, whose condition tests
            // `code`; remove_all reports what really cannot go.
            code.clear();
        }
    }
    fs::remove_all(path, code);
    if (code) {
        error = code.message();
        return false;
    }
    return true;
}

// Works on the text of the path: ".." is folded away without resolving links, and the path need
// not exist.
std::filesystem::path normal_absolute(const std::filesystem::path& path) {
    std::error_code code;
    std::filesystem::path absolute = std::filesystem::absolute(path, code);
    if (code) {
        absolute = path;
    }
    absolute = absolute.lexically_normal();
    // Normalising "/a/b/" keeps the trailing separator as an empty file name, and the parent path
    // then gives "/a/b". The root has no name either and must stay as it is.
    if (!absolute.has_filename() && absolute.has_parent_path() &&
        absolute != absolute.root_path()) {
        absolute = absolute.parent_path();
    }
    return absolute;
}

bool path_is_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const std::filesystem::path inner = normal_absolute(path);
    const std::filesystem::path outer = normal_absolute(folder);
    auto inner_it = inner.begin();
    // Each component of the folder must match in turn, so "/data/ab" is not inside "/data/a",
    // while a folder counts as inside itself. A trailing separator left on `outer` would add an
    // empty component that matches nothing.
    for (auto outer_it = outer.begin(); outer_it != outer.end(); ++outer_it, ++inner_it) {
        if (inner_it == inner.end() || *inner_it != *outer_it) {
            return false;
        }
    }
    return true;
}

}  // namespace engine
