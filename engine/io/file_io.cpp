/*
 * Reads, writes, copies, lists and removes files and folder trees, and groups several file changes
 * into one transaction that is undone, as far as its backups reach, when a step fails. Staging
 * writes temporaries beside their targets, while removals and folder swaps are merely noted. A
 * commit then syncs the temporaries, renames them into place, swaps folders and moves removals
 * aside, keeping a journal of finished steps for the clean-up or the undo. These steps get their
 * folder descriptors from one cache in the transaction. Entries are mostly reached by name from an
 * open folder, so a path is not resolved anew at every step.
 */
#include "engine/io/file_io.hpp"
#include "engine/io/folder_swap.hpp"
#include "engine/io/relative_path.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace engine {
namespace {

namespace fs = std::filesystem;

// Call it straight after the failed call: a close or an unlink in between may set errno anew.
// Callers that must clean up first save the text or the number before they do.
std::string errno_text() {
    return std::strerror(errno);
}

/// What a file of this mode is, for a message that names it.
const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISLNK(mode)) {
        return "a symbolic link";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    // A regular file would end up here too, so callers test S_ISREG first and ask for a kind when
    // that fails.
    return "not a regular file";
}

// Builds a path by text alone, for messages; the work itself goes through descriptors. The parts
// must be plain names, since `/=` with a part that starts with a slash would drop everything
// before it.
fs::path joined(const fs::path& root, std::span<const std::string> parts) {
    fs::path path = root;
    for (const std::string& part : parts) {
        path /= part;
    }
    return path;
}

/// The mode of `name` in the folder `folder`, links not followed; nullopt when it is missing.
std::optional<mode_t> mode_at(int folder, const std::string& name, int& error_number) {
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        // The number lets a caller tell a missing entry (ENOENT) from one that could not be looked
        // at; both come back as nullopt.
        error_number = errno;
        return std::nullopt;
    }
    error_number = 0;
    return info.st_mode;
}

// Shared by every thread of the process, so two threads making a name for the same leaf at once
// still get different numbers.
std::atomic<unsigned> temporary_counter{0};

/// A name beside `leaf` that no other writer (thread or process) picks; `kind` tells what for.
std::string sibling_name(const std::string& leaf, std::string_view kind) {
    // Names stay within the 255 bytes a file name may have.
    const std::string stem = leaf.substr(0, 200);
    // For the leaf "a.txt", process 42 and a counter at 7 this gives ".a.txt.42-7.tmp". The
    // process id keeps processes apart and the counter keeps calls within one process apart.
    return fmt::format(".{}.{}-{}.{}", stem, static_cast<long>(::getpid()), temporary_counter++,
                       kind);
}

/// Starts writing the file's data to the disk without waiting for it; a later fdatasync then
/// waits only for what is still on its way. File systems without write-back ignore it, and
/// where there is no such call (the browser, Android) the later sync writes it all.
void start_write_back([[maybe_unused]] int fd) {
#if defined(__linux__) && !defined(__ANDROID__)
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

/// Writes a new temporary file in `folder` through `write`, synced when `sync` is set; its name,
/// or nullopt and `error` set (the temporary is then gone again).
std::optional<std::string> write_temporary(int folder, const std::string& leaf,
                                           const file_transaction::content_writer& write, bool sync,
                                           std::string& error) {
    // A name can still be taken, for instance by a file left from an earlier process that had the
    // same id. Each new attempt draws the next counter value, and the limit keeps the loop from
    // running on without end.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = sibling_name(leaf, "tmp");
        // O_EXCL makes the creation fail rather than open something that already has the name. The
        // mode is what the umask leaves of 0666; the mode of a file about to be replaced is not
        // looked at.
        unique_fd out(::openat(folder, name.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!out && errno == EEXIST) {
            continue;
        }
        if (!out) {
            error = errno_text();
            return std::nullopt;
        }
        // The writer puts its own reason in `error`. The steps after it run only while `ok` holds,
        // so the first failure is the one reported.
        bool ok = write(out.get(), error);
        // Synced before it replaces anything, so a crash never leaves an empty or cut file.
        if (ok && sync && ::fsync(out.get()) != 0) {
            error = errno_text();
            ok = false;
        }
        // Synced later: its write-back starts now, so that it is mostly on the disk by then.
        if (ok && !sync) {
            start_write_back(out.get());
        }
        // The close is part of the write: some file systems report a failed write only here, and
        // then the temporary must not be used.
        if (ok && !out.close(error)) {
            ok = false;
        }
        if (!ok) {
            ::unlinkat(folder, name.c_str(), 0);
            return std::nullopt;
        }
        return name;
    }
    error = "no free temporary name";
    return std::nullopt;
}

void sync_folder(int folder) {
    // A folder's sync makes its renames durable; file systems that cannot sync a folder say so
    // harmlessly.
    ::fsync(folder);
}

}  // namespace

unique_fd::~unique_fd() {
    if (_fd >= 0) {
        ::close(_fd);
    }
}

// The source is left empty, so one object closes the descriptor and the other's destructor does
// nothing.
unique_fd::unique_fd(unique_fd&& other) noexcept : _fd(other._fd) {
    other._fd = -1;
}

unique_fd& unique_fd::operator=(unique_fd&& other) noexcept {
    // Without this test a move onto itself would close the descriptor and then keep its dead
    // number.
    if (this != &other) {
        if (_fd >= 0) {
            ::close(_fd);
        }
        _fd = other._fd;
        other._fd = -1;
    }
    return *this;
}

// Closes now and reports the failure, which the destructor cannot do. Writers call it before they
// report success. An empty handle counts as closed.
bool unique_fd::close(std::string& error) {
    const int fd = _fd;
    // Forgotten before the close, even if that fails: a second close by the destructor could hit a
    // descriptor another thread has opened under the same number meanwhile.
    _fd = -1;
    if (fd >= 0 && ::close(fd) != 0) {
        error = errno_text();
        return false;
    }
    return true;
}

unique_fd open_regular_file(const fs::path& path, std::string& error) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    unique_fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        error = errno_text();
        return fd;
    }
    // The check is made on the open descriptor, not on the path, so what was checked is what the
    // caller reads, even if the path is replaced in between. Symbolic links are followed here, and
    // their target is what counts.
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        error = errno_text();
        return unique_fd();
    }
    if (!S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode)
                    ? std::string("it is a folder")
                    : fmt::format("it is {}, not a regular file", kind_of(info.st_mode));
        return unique_fd();
    }
    return fd;
}

std::optional<std::vector<unsigned char>> read_file_bytes(const fs::path& path, std::string& error,
                                                          std::uint64_t max_bytes) {
    const unique_fd fd = open_regular_file(path, error);
    if (!fd) {
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        error = errno_text();
        return std::nullopt;
    }
    // Used at three places: for the size the file reports, before the buffer grows, and once the
    // end is reached. A file of exactly `max_bytes` passes all three.
    const auto too_large = [&] {
        error = fmt::format("it is larger than the limit of {} bytes", max_bytes);
        return std::nullopt;
    };
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > max_bytes) {
        return too_large();
    }
    // One read into a buffer of the file's size; a file that grows meanwhile is read on, up to
    // the limit.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    std::size_t used = 0;
    for (;;) {
        // A full buffer does not prove the end of the file; only a read of 0 bytes does. A 10-byte
        // file fills its 10-byte buffer, the buffer grows to 65536, the next read gives 0 and the
        // result is cut back to 10. The minimum also gives room when the reported size is 0, where
        // doubling would stay at 0.
        if (used == bytes.size()) {
            if (used > max_bytes) {
                return too_large();
            }
            bytes.resize(std::max<std::size_t>(bytes.size() * 2, 1 << 16));
        }
        const ssize_t got = ::read(fd.get(), bytes.data() + used, bytes.size() - used);
        // A signal arrived before any byte was read; nothing is lost, so the same read is made
        // again.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = errno_text();
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        used += static_cast<std::size_t>(got);
    }
    // The last reads may have filled a grown buffer beyond the limit without the test in the loop
    // seeing it, so the final count is checked as well.
    if (used > max_bytes) {
        return too_large();
    }
    bytes.resize(used);
    return bytes;
}

// Writes from the descriptor's current position. Empty input succeeds without a call. On failure
// the bytes already written stay, so removing a partial file is up to the caller.
bool write_all(int fd, std::span<const unsigned char> bytes, std::string& error) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0) {
            error = errno_text();
            return false;
        }
        // A write may take fewer bytes than asked for; the next one goes on right after them.
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// Copies from the current position of `from` to its end, to the current position of `to`. The
// kernel's own copy is tried first, and a read and write loop takes over where the kernel cannot
// copy between the two.
bool copy_all(int from, int to, std::string& error) {
#ifndef __EMSCRIPTEN__
    // A page's file system has no kernel to copy inside: it copies by hand below.
    constexpr std::size_t chunk = 1 << 20;  // bytes a call
    for (;;) {
        // The null offsets make the call use and advance both descriptors' own positions. That is
        // why the loop below can take over halfway without any count of what was done.
        const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, chunk, 0);
        if (copied > 0) {
            continue;
        }
        if (copied == 0) {
            return true;
        }
        if (errno == EINTR) {
            continue;
        }
        // These four say that the kernel or the file system cannot do this copy, such as EXDEV
        // between two file systems. Other errors, such as a full disk, would hit the loop below as
        // well and end the copy here.
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
            error = errno_text();
            return false;
        }
        break;  // not between these files: copied by hand from where it stopped
    }
#endif
    std::vector<unsigned char> buffer(1 << 18);
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = errno_text();
            return false;
        }
        if (got == 0) {
            return true;
        }
        if (!write_all(to, std::span(buffer.data(), static_cast<std::size_t>(got)), error)) {
            return false;
        }
    }
}

// Truncates and rewrites the file in place, so a reader may meet it half written and a failure
// leaves it cut. `replace_file_contents` keeps the old text until the new one is complete.
bool write_file_bytes(const fs::path& path, std::span<const unsigned char> bytes,
                      std::string& error) {
    unique_fd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!out) {
        error = errno_text();
        return false;
    }
    if (!write_all(out.get(), bytes, error)) {
        return false;
    }
    // A full disk may only show when the file is closed.
    return out.close(error);
}

bool write_text_file(const fs::path& path, std::string_view text, std::string& error) {
    return write_file_bytes(
        path, std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()), error);
}

// Writes the text to a synced temporary in the same folder, then renames it over the target.
// Readers see the old text or the new one, never a mix. A rename cannot cross file systems, which
// is why the temporary lies beside its target.
bool replace_file_contents(const fs::path& path, std::string_view text, std::string& error) {
    // A bare name such as "a.txt" has no parent, and an empty path could not be opened as a
    // folder.
    const fs::path folder_path = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::string leaf = path.filename().string();
    // A path that ends in a slash has an empty file name, and the two dots name folders; none of
    // them can be the target of the rename.
    if (leaf.empty() || leaf == "." || leaf == "..") {
        error = "the path names no file";
        return false;
    }
    const unique_fd folder(::open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        error = errno_text();
        return false;
    }
    const auto bytes = std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    const std::optional<std::string> temporary = write_temporary(
        folder.get(), leaf, [&](int fd, std::string& e) { return write_all(fd, bytes, e); }, true,
        error);
    if (!temporary) {
        return false;
    }
    if (::renameat(folder.get(), temporary->c_str(), folder.get(), leaf.c_str()) != 0) {
        error = errno_text();
        ::unlinkat(folder.get(), temporary->c_str(), 0);
        return false;
    }
    // The file was synced before the rename, and the folder is synced after it so that the new
    // name lasts through a crash as well.
    sync_folder(folder.get());
    return true;
}

// Creates a file that its owner alone can read and write. O_EXCL refuses a path that exists
// already, a symbolic link included, so text never goes into a file somebody else made with wider
// access.
bool create_private_file(const fs::path& path, std::string_view text, std::string& error) {
    unique_fd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out) {
        error = errno_text();
        return false;
    }
    // A file cut short (a full disk) would refuse the retry as an existing file and hold part
    // of the text, so a failed write takes the file away again.
    if (!write_all(out.get(),
                   std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()),
                   error) ||
        !out.close(error)) {
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

bool remove_tree(const fs::path& path, std::string& error) {
    std::error_code code;
    // Looks at the path itself: a symbolic link is removed as a link, and what it points to stays.
    const fs::file_status status = fs::symlink_status(path, code);
    if (!fs::exists(status)) {
        return true;
    }
    if (fs::is_directory(status)) {
        // Removing an entry needs write and search permission on its folder, and listing needs
        // read, so a read-only tree is opened up from the top before the walk.
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, code);
        for (auto it = fs::recursive_directory_iterator(path, code);
             !code && it != fs::recursive_directory_iterator(); it.increment(code)) {
            // Changing permissions follows links, so a link in the tree would change a file
            // outside it.
            if (it->is_symlink(code)) {
                continue;
            }
            // A folder gets its permissions when the walk stands on it, which is before the next
            // increment steps inside.
            const fs::perms wanted = it->is_directory(code)
                                         ? fs::perms::owner_all
                                         : fs::perms::owner_read | fs::perms::owner_write;
            fs::permissions(it->path(), wanted, fs::perm_options::add, code);
            // A refused change must not end the loop, whose condition tests `code`; `remove_all`
            // below reports what really cannot be removed.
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

// Lists the names without "." and "..", in the order the system gives them. Returns nullopt with
// the reason left in errno, as there is no error argument.
std::optional<std::vector<std::string>> names_in_folder(int folder) {
    // `fdopendir` takes over the descriptor it is given and `closedir` closes it. The duplicate is
    // given away so that the caller's own descriptor stays open.
    const int listing_fd = ::dup(folder);
    DIR* listing = listing_fd >= 0 ? ::fdopendir(listing_fd) : nullptr;
    if (listing == nullptr) {
        if (listing_fd >= 0) {
            // The close may overwrite errno, which the caller turns into its message.
            const int saved = errno;
            ::close(listing_fd);
            errno = saved;
        }
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    ::closedir(listing);
    return names;
}

// Removes `name` and everything below it, without following links. Each level opens its folder
// from the one above and recurses with that descriptor, so one descriptor stays open per level of
// depth. An entry that is already missing counts as removed.
bool remove_tree_at(int folder, const std::string& name, std::string& error) {
    if (::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT) {
        return true;
    }
    // Linux answers EISDIR when a folder is unlinked, and POSIX names EPERM for it; these two go
    // on to the folder branch below. Any other errno is a real failure.
    if (errno != EISDIR && errno != EPERM) {
        error = fmt::format("can't remove {}: {}", name, errno_text());
        return false;
    }
    // O_NOFOLLOW matters here: if the name has become a link since the unlink was tried, the open
    // fails instead of leading to a tree elsewhere.
    const unique_fd inner(
        ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!inner) {
        error = fmt::format("can't remove {}: {}", name, errno_text());
        return false;
    }
    // A read-only folder keeps its entries: it is made writable first.
    struct stat info {};
    if (::fstat(inner.get(), &info) == 0 && (info.st_mode & S_IWUSR) == 0) {
        ::fchmod(inner.get(), info.st_mode | S_IRWXU);
    }
    const std::optional<std::vector<std::string>> entries = names_in_folder(inner.get());
    if (!entries) {
        error = fmt::format("can't list {}: {}", name, errno_text());
        return false;
    }
    bool ok = true;
    for (const std::string& entry : *entries) {
        // The call stands before `&& ok` so that it runs even after a failure; the other way
        // round, the first failure would leave the remaining entries untouched.
        ok = remove_tree_at(inner.get(), entry, error) && ok;
    }
    if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
        error = fmt::format("can't remove {}: {}", name, errno_text());
        return false;
    }
    return ok;
}

// Makes the path absolute and resolves "." and ".." by text, without looking at links. If the
// current folder cannot be found, the path is used as given.
fs::path normal_absolute(const fs::path& path) {
    std::error_code code;
    fs::path absolute = fs::absolute(path, code);
    if (code) {
        absolute = path;
    }
    absolute = absolute.lexically_normal();
    // A trailing slash leaves an empty last component: "/a/b/" would compare unlike "/a/b". Taking
    // the parent drops it, while the root "/" is left as it is.
    if (!absolute.has_filename() && absolute.has_parent_path() &&
        absolute != absolute.root_path()) {
        absolute = absolute.parent_path();
    }
    return absolute;
}

// Compares component by component, so "/a/bc" is not inside "/a/b", as a comparison of plain text
// would have it. A folder counts as inside itself. Links are not resolved.
bool path_is_inside(const fs::path& path, const fs::path& folder) {
    const fs::path inner = normal_absolute(path);
    const fs::path outer = normal_absolute(folder);
    auto inner_it = inner.begin();
    for (auto outer_it = outer.begin(); outer_it != outer.end(); ++outer_it, ++inner_it) {
        if (inner_it == inner.end() || *inner_it != *outer_it) {
            return false;
        }
    }
    return true;
}

// Splits a relative path into its names once `relative_path_problem` has nothing against it; the
// functions that walk folders take their paths in this form.
std::optional<std::vector<std::string>> split_relative(std::string_view relative,
                                                       std::string& error) {
    if (std::string why = relative_path_problem(relative); !why.empty()) {
        error = std::move(why);
        return std::nullopt;
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= relative.size()) {
        // `find` gives npos, the largest value, when no slash is left, and `min` turns that into
        // the end of the text. For "a/b" the parts are 0 to 1 and 2 to 3; then `start` becomes 4,
        // past the size 3, and the loop ends.
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        // Two slashes in a row, or one at the end, give no empty part.
        if (end > start) {
            parts.emplace_back(relative.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

// Opens a folder below `root` one part at a time, refusing symbolic links on the way; the root
// itself may be one. With `created` set, missing folders are made and noted there, outermost
// first; with nullptr they are an error.
unique_fd open_folder_below(const fs::path& root, std::span<const std::string> folders,
                            std::vector<std::vector<std::string>>* created, std::string& error) {
    unique_fd at(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!at) {
        error = fmt::format("can't open {}: {}", root.string(), errno_text());
        return at;
    }
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const std::string& part = folders[i];
        constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        unique_fd next(::openat(at.get(), part.c_str(), flags));
        if (!next && errno == ENOENT && created != nullptr) {
            if (::mkdirat(at.get(), part.c_str(), 0777) == 0) {
                // Notes the whole path from the root. For a/b/c with "a" already there, {a, b} and
                // then {a, b, c} are added.
                created->emplace_back(folders.begin(), folders.begin() + i + 1);
            } else if (errno != EEXIST) {
                error = fmt::format("can't create {}: {}",
                                    joined(root, folders.first(i + 1)).string(), errno_text());
                return unique_fd();
            }
            next = unique_fd(::openat(at.get(), part.c_str(), flags));
        }
        if (!next) {
            // Looking at the entry below may change errno, so the reason the open failed is kept
            // first.
            const int failure = errno;
            const fs::path path = joined(root, folders.first(i + 1));
            int ignored = 0;
            const std::optional<mode_t> mode = mode_at(at.get(), part, ignored);
            if (mode && !S_ISDIR(*mode)) {
                error = S_ISLNK(*mode) ? fmt::format("{} is a symbolic link", path.string())
                                       : fmt::format("{} is a file, not a folder", path.string());
            } else {
                error = fmt::format("can't open {}: {}", path.string(), std::strerror(failure));
            }
            return unique_fd();
        }
        // The move closes the parent, so the walk holds at most two descriptors however deep it
        // goes.
        at = std::move(next);
    }
    return at;
}

// Lists the regular files directly in one folder, each with up to `head_size` of its first bytes.
// Entries that cannot be opened, links, subfolders and devices are left out without an error.
std::optional<std::vector<folder_file>> list_files_below(const fs::path& root,
                                                         std::span<const std::string> folders,
                                                         std::size_t head_size,
                                                         std::string& error) {
    unique_fd folder = open_folder_below(root, folders, nullptr, error);
    if (!folder) {
        return std::nullopt;
    }
    const int listing_fd = ::dup(folder.get());
    DIR* listing = listing_fd >= 0 ? ::fdopendir(listing_fd) : nullptr;
    if (listing == nullptr) {
        error = errno_text();
        if (listing_fd >= 0) {
            ::close(listing_fd);
        }
        return std::nullopt;
    }
    std::vector<folder_file> files;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        // O_NOFOLLOW: a link in the folder is not read through.
        unique_fd file(
            ::openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat info {};
        if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        folder_file found{name, std::vector<unsigned char>(head_size)};
        const ssize_t got = ::read(file.get(), found.head.data(), head_size);
        // The head is cut to what was read: a 3-byte file gives 3 bytes for a larger `head_size`.
        // After a failed read the file is still listed, with an empty head.
        found.head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        files.push_back(std::move(found));
    }
    ::closedir(listing);
    return files;
}

file_transaction::file_transaction(fs::path root) : _root(std::move(root)) {}

// A transaction left without a commit takes its temporaries and new folders away. Both `commit`
// and `rollback` end by setting `_finished`, so nothing is undone twice.
file_transaction::~file_transaction() {
    if (!_finished) {
        rollback();
    }
}

// Returns a descriptor for the folder at `folders` below the root, or a negative value. The
// descriptor belongs to `_open_folders`: callers must not close it, and it ends when the cache is
// cleared. The mode decides about a missing folder: `probe` returns `missing_folder`, `create`
// makes it and notes it in `made`, and `open` fails with a message.
int file_transaction::reach(std::span<const std::string> folders, reach_mode mode,
                            std::string& error, std::vector<std::vector<std::string>>* made) const {
    constexpr std::size_t max_open_folders = 256;
    // Cleared before the walk and not during it, so the descriptor the walk starts from and the
    // one it returns are not closed by this call.
    if (_open_folders.size() > max_open_folders) {
        _open_folders.clear();
    }
    // keys[n]: the path of the first n parts, as the cache knows it; the deepest one kept is
    // where the walk starts.
    std::vector<std::string> keys(folders.size() + 1);
    // For {a, b} the keys are "", "/a" and "/a/b"; the empty key stands for the root.
    for (std::size_t n = 0; n < folders.size(); ++n) {
        keys[n + 1] = keys[n] + "/" + folders[n];
    }
    std::size_t have = folders.size() + 1;
    int at = -1;
    // Runs from the full path up to the root. For a/b/c with "/a/b" cached, `have` is 2 and just
    // "c" is left to open; with the full path cached, the walk below has nothing to do.
    for (std::size_t n = folders.size() + 1; n-- > 0;) {
        if (const auto found = _open_folders.find(keys[n]); found != _open_folders.end()) {
            have = n;
            at = found->second.get();
            break;
        }
    }
    if (at < 0) {
        unique_fd root(::open(_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!root) {
            error = fmt::format("can't open {}: {}", _root.string(), errno_text());
            return -1;
        }
        // The number is taken before the handle moves into the cache; the move changes the owner,
        // not the descriptor.
        at = root.get();
        have = 0;
        _open_folders.insert_or_assign(keys[0], std::move(root));
    }
    // Only the folders asked for are kept: the ones on their way would crowd them out.
    unique_fd current;
    for (std::size_t i = have; i < folders.size(); ++i) {
        const std::string& part = folders[i];
        constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        unique_fd next(::openat(at, part.c_str(), flags));
        if (!next && errno == ENOENT) {
            if (mode == reach_mode::probe) {
                return missing_folder;
            }
            if (mode == reach_mode::create) {
                if (::mkdirat(at, part.c_str(), 0777) == 0) {
                    // Noted only when this call made the folder. One that another process made in
                    // the meantime must not be removed by a rollback.
                    if (made != nullptr) {
                        made->emplace_back(folders.begin(), folders.begin() + i + 1);
                    }
                } else if (errno != EEXIST) {
                    error = fmt::format("can't create {}: {}",
                                        joined(_root, folders.first(i + 1)).string(), errno_text());
                    return -1;
                }
                next = unique_fd(::openat(at, part.c_str(), flags));
            }
        }
        if (!next) {
            // Kept before `mode_at` runs, which may change errno. The second look serves the
            // message alone: it tells a link or a file in the way from an open that failed for
            // another reason.
            const int failure = errno;
            const fs::path path = joined(_root, folders.first(i + 1));
            int ignored = 0;
            const std::optional<mode_t> kind = mode_at(at, part, ignored);
            if (kind && !S_ISDIR(*kind)) {
                error = S_ISLNK(*kind) ? fmt::format("{} is a symbolic link", path.string())
                                       : fmt::format("{} is a file, not a folder", path.string());
            } else {
                error = fmt::format("can't open {}: {}", path.string(), std::strerror(failure));
            }
            return -1;
        }
        // `at` must name the new folder before `current` takes it over, for that move closes the
        // folder before it.
        at = next.get();
        current = std::move(next);
    }
    // Empty when the folder came straight from the cache or is the root, which are both stored
    // already.
    if (current) {
        _open_folders.insert_or_assign(keys[folders.size()], std::move(current));
    }
    return at;
}

// Tells in advance why a target could not be written, or gives an empty text when nothing stands
// in its way. It changes nothing on the disk. A missing folder or entry is no problem, since
// staging makes it; a link is refused whether a file or a folder is wanted.
std::string file_transaction::walk_problem(std::span<const std::string> relative,
                                           bool last_is_folder) const {
    if (relative.empty()) {
        return {};
    }
    std::string error;
    const int folder = reach(relative.first(relative.size() - 1), reach_mode::probe, error);
    // Tested before the general failure, because a missing folder comes without a message and is
    // fine here.
    if (folder == missing_folder) {
        return {};  // the rest is made new
    }
    if (folder < 0) {
        return error;
    }
    const fs::path path = joined(_root, relative);
    int failure = 0;
    const std::optional<mode_t> mode = mode_at(folder, relative.back(), failure);
    if (!mode) {
        return failure == ENOENT
                   ? std::string()
                   : fmt::format("can't look at {}: {}", path.string(), std::strerror(failure));
    }
    if (S_ISLNK(*mode)) {
        return fmt::format("{} is a symbolic link", path.string());
    }
    if (last_is_folder) {
        return S_ISDIR(*mode) ? std::string()
                              : fmt::format("{} is a file, not a folder", path.string());
    }
    if (S_ISDIR(*mode)) {
        return fmt::format("{} is a folder", path.string());
    }
    return S_ISREG(*mode) ? std::string() : fmt::format("{} is {}", path.string(), kind_of(*mode));
}

std::string file_transaction::file_problem(std::span<const std::string> relative) const {
    return walk_problem(relative, false);
}

std::string file_transaction::folder_problem(std::span<const std::string> relative) const {
    return walk_problem(relative, true);
}

// Makes the folders at once, not at commit. Those made here are noted, so a rollback takes them
// away again if they are still empty.
bool file_transaction::make_folders(std::span<const std::string> relative, std::string& error) {
    return reach(relative, reach_mode::create, error, &_made_folders) >= 0;
}

// Writes the new content to a temporary beside the target and notes the pair; the target itself
// stays untouched until `commit`. Missing folders are made on the way and noted for a rollback.
bool file_transaction::stage(std::span<const std::string> relative, const content_writer& write,
                             std::string& error) {
    if (relative.empty()) {
        error = "no file named";
        return false;
    }
    const int folder =
        reach(relative.first(relative.size() - 1), reach_mode::create, error, &_made_folders);
    if (folder < 0) {
        return false;
    }
    const std::string& leaf = relative.back();
    const fs::path target = joined(_root, relative);
    int failure = 0;
    if (const std::optional<mode_t> mode = mode_at(folder, leaf, failure);
        mode && !S_ISREG(*mode)) {
        error = S_ISDIR(*mode) ? fmt::format("{} is a folder", target.string())
                               : fmt::format("{} is {}", target.string(), kind_of(*mode));
        return false;
    }
    std::string why;
    // Synced at commit, when the write-back of every staged file is under way: a sync here
    // would wait for each file's whole write before the next could start.
    const std::optional<std::string> temporary = write_temporary(folder, leaf, write, false, why);
    if (!temporary) {
        error = fmt::format("can't write {}: {}", target.string(), why);
        return false;
    }
    // Noted only once the temporary is complete; `write_temporary` has removed it itself if it
    // failed.
    _staged.push_back({std::vector<std::string>(relative.begin(), relative.end()), *temporary});
    return true;
}

bool file_transaction::stage_bytes(std::span<const std::string> relative,
                                   std::span<const unsigned char> bytes, std::string& error) {
    return stage(
        relative, [&](int fd, std::string& e) { return write_all(fd, bytes, e); }, error);
}

// Only noted here; nothing is looked at before `commit`. Removals come after the staged files are
// placed, so a path given to both ends up removed. The path needs at least one part.
void file_transaction::remove_on_commit(std::vector<std::string> relative) {
    _removals.push_back(std::move(relative));
}

bool file_transaction::sync_staged(std::string& error) const {
    // Each file on its own: a sync of the whole file system would also wait for every other
    // process's data on it. Their write-back started as each was staged, so these waits mostly
    // overlap.
    for (const staged_file& file : _staged) {
        const auto parts = std::span<const std::string>(file.target);
        const int folder = reach(parts.first(parts.size() - 1), reach_mode::open, error);
        if (folder < 0) {
            return false;
        }
        // A new descriptor will do, since a sync covers the file's data whichever descriptor wrote
        // it.
        const unique_fd written(
            ::openat(folder, file.temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!written || ::fdatasync(written.get()) != 0) {
            error =
                fmt::format("can't sync {}: {}", joined(_root, file.target).string(), errno_text());
            return false;
        }
    }
    return true;
}

namespace {

// The parts of the containing folder: {a, b, c.txt} gives {a, b}. The target must not be empty, or
// the size minus one would wrap round. The result views `target`, which has to outlive it.
std::span<const std::string> folder_of(const std::vector<std::string>& target) {
    return std::span<const std::string>(target).first(target.size() - 1);
}

}  // namespace

bool file_transaction::commit(std::string& error) {
    // The syncs come before the first rename, so a failure here has changed no target and a plain
    // rollback is enough. It also means no target gets a file whose data is not yet on the disk.
    if (std::string why; !sync_staged(why)) {
        error = why;
        rollback();
        return false;
    }
    commit_journal journal;
    // The order matters: a later group runs only when the earlier ones are complete, and each adds
    // to the journal what it has done, so `undo` knows exactly what to take back.
    if (!place_staged(journal, error) || !swap_folders(journal, error) ||
        !move_removals_aside(journal, error)) {
        undo(journal);
        return false;
    }
    // From here on the change stands, and `finish` has no way to fail it.
    finish(journal);
    _removals.clear();
    _made_folders.clear();
    _open_folders.clear();
    _finished = true;
    return true;
}

// Renames each temporary over its target, keeping the old file under a backup name. A step enters
// the journal after its rename, so the journal never lists a change that did not happen.
bool file_transaction::place_staged(commit_journal& journal, std::string& error) {
    const auto fail = [&](const std::vector<std::string>& target, const std::string& why) {
        error = fmt::format("can't put {} in place: {}", joined(_root, target).string(), why);
        return false;
    };
    for (const staged_file& file : _staged) {
        std::string why;
        const int folder = reach(folder_of(file.target), reach_mode::open, why);
        if (folder < 0) {
            return fail(file.target, why);
        }
        const std::string& leaf = file.target.back();
        commit_journal::step step{file.target, {}};
        int failure = 0;
        if (const std::optional<mode_t> mode = mode_at(folder, leaf, failure)) {
            // Looked at again, because the entry may have changed since it was staged.
            if (!S_ISREG(*mode)) {
                return fail(file.target, fmt::format("it is {}", kind_of(*mode)));
            }
            step.existed = true;
            // The backup is a second hard link, not a rename, so the target's name exists all the
            // time: it means the old file until the rename below makes it mean the new one.
            step.backup = sibling_name(leaf, "old");
            if (::linkat(folder, leaf.c_str(), folder, step.backup.c_str(), 0) != 0) {
                // A file system without hard links replaces the file without a way back.
                step.backup.clear();
                // With these errors no link can be made, and the step goes on with `existed` set
                // and no backup; `undo` then leaves the new file where it is. Any other error
                // stops the commit.
                if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) {
                    return fail(file.target, errno_text());
                }
            }
        }
        if (::renameat(folder, file.temporary.c_str(), folder, leaf.c_str()) != 0) {
            // The text is taken before the unlink, which may change errno. The backup goes here
            // because this step is not in the journal, so `undo` would not find it.
            const std::string why_rename = errno_text();
            if (!step.backup.empty()) {
                ::unlinkat(folder, step.backup.c_str(), 0);
            }
            return fail(file.target, why_rename);
        }
        journal.done.push_back(std::move(step));
        journal.folders.insert(
            std::vector<std::string>(file.target.begin(), file.target.end() - 1));
    }
    // Emptied only when every file is placed. After an earlier failure the rollback still goes
    // through the list: temporaries not yet renamed are unlinked, and for the others the name is
    // gone, so nothing happens.
    _staged.clear();
    return true;
}

// Only noted until `commit`. Both paths must lie in the same folder, because the swap looks up the
// last part of each in the target's folder.
void file_transaction::swap_folder_on_commit(std::vector<std::string> staged,
                                             std::vector<std::string> target) {
    _swaps.emplace_back(std::move(staged), std::move(target));
}

bool file_transaction::swap_folders(commit_journal& journal, std::string& error) {
    for (const auto& swap : _swaps) {
        // Named apart, not bound: clang before 16 cannot capture a structured binding.
        const std::vector<std::string>& staged = swap.first;
        const std::vector<std::string>& target = swap.second;
        const auto fail = [&](const std::string& why) {
            error = fmt::format("can't put {} in place: {}", joined(_root, target).string(), why);
            return false;
        };
        std::string why;
        const int folder = reach(folder_of(target), reach_mode::open, why);
        if (folder < 0) {
            return fail(why);
        }
        // The new tree's own entries are on the disk before it takes the old one's place.
        if (const int inner = reach(staged, reach_mode::open, why); inner >= 0) {
            sync_folder(inner);
        } else {
            return fail(why);
        }
        commit_journal::swap step{staged, target, false, {}};
        int failure = 0;
        // An exchange swaps the two names in one step, so the target is never missing; the old
        // tree then lies under the staged name, where `finish` removes it.
        if (exchange_entries(folder, staged.back(), target.back(), failure)) {
            step.exchanged = true;
        } else if (failure != ENOENT && failure != EINVAL && failure != ENOSYS) {
            return fail(std::strerror(failure));
        } else {
            // No old tree (ENOENT), or a file system that cannot exchange: the old tree, if
            // any, goes aside first, then the new one takes its name.
            if (failure != ENOENT) {
                // Here the target's name is missing for a moment, between this rename and the next
                // one.
                step.aside = sibling_name(target.back(), "old");
                if (::renameat(folder, target.back().c_str(), folder, step.aside.c_str()) != 0) {
                    if (errno != ENOENT) {
                        return fail(errno_text());
                    }
                    // There was no old tree after all. An empty `aside` tells `undo` and `finish`
                    // that nothing was kept.
                    step.aside.clear();
                }
            }
            if (::renameat(folder, staged.back().c_str(), folder, target.back().c_str()) != 0) {
                const std::string why_rename = errno_text();
                // This swap is not in the journal yet, so the old tree must get its name back
                // here.
                if (!step.aside.empty()) {
                    ::renameat(folder, step.aside.c_str(), folder, target.back().c_str());
                }
                return fail(why_rename);
            }
        }
        journal.swaps.push_back(std::move(step));
        journal.folders.insert(
            std::vector<std::string>(folder_of(target).begin(), folder_of(target).end()));
    }
    _swaps.clear();
    return true;
}

// Renames the files to remove to backup names instead of deleting them, so that a later failure
// can bring them back; `finish` deletes them for good.
bool file_transaction::move_removals_aside(commit_journal& journal, std::string& error) {
    for (const std::vector<std::string>& target : _removals) {
        std::string why;
        const int folder = reach(folder_of(target), reach_mode::probe, why);
        if (folder < 0) {
            continue;  // a folder that is not there (or is a link) holds nothing to remove
        }
        int failure = 0;
        const std::optional<mode_t> mode = mode_at(folder, target.back(), failure);
        // A file that is already gone needs nothing, and folders are passed over. A symbolic link
        // is moved aside as a link.
        if (!mode || S_ISDIR(*mode)) {
            continue;
        }
        // Undone by renaming back, so the step counts as a replaced file with a backup.
        commit_journal::step step{target, sibling_name(target.back(), "old"), true};
        if (::renameat(folder, target.back().c_str(), folder, step.backup.c_str()) != 0) {
            error = fmt::format("can't put {} in place: {}", joined(_root, target).string(),
                                errno_text());
            return false;
        }
        journal.done.push_back(std::move(step));
        journal.folders.insert(std::vector<std::string>(target.begin(), target.end() - 1));
    }
    return true;
}

// Takes back the journal's steps, newest first in each list, then rolls back what is still staged.
// It goes on after a failure, since every step it can still take back counts.
void file_transaction::undo(const commit_journal& journal) {
    for (auto it = journal.swaps.rbegin(); it != journal.swaps.rend(); ++it) {
        std::string ignored;
        const int folder = reach(folder_of(it->target), reach_mode::open, ignored);
        if (folder < 0) {
            continue;
        }
        int failure = 0;
        // A second exchange puts both trees back. After plain renames the new tree first returns
        // to its staged name, which frees the target's name for the old one.
        if (it->exchanged) {
            exchange_entries(folder, it->staged.back(), it->target.back(), failure);
        } else {
            ::renameat(folder, it->target.back().c_str(), folder, it->staged.back().c_str());
            if (!it->aside.empty()) {
                ::renameat(folder, it->aside.c_str(), folder, it->target.back().c_str());
            }
        }
    }
    // The order matters when one target was staged twice: the second step's backup is the first
    // new file, the first step's is the original. Going backwards, the original comes last and
    // stays.
    for (auto it = journal.done.rbegin(); it != journal.done.rend(); ++it) {
        std::string ignored;
        const int folder = reach(folder_of(it->target), reach_mode::open, ignored);
        if (folder < 0) {
            continue;
        }
        // Three cases: a file that was new is deleted, one with a backup gets its old content back
        // through a rename, and one replaced without a backup stays as it is now.
        if (it->backup.empty() && !it->existed) {
            ::unlinkat(folder, it->target.back().c_str(), 0);
        } else if (!it->backup.empty()) {
            ::renameat(folder, it->backup.c_str(), folder, it->target.back().c_str());
        }
    }
    rollback();
}

// Clears away what was kept for an undo. Failures are ignored, as the new content is already in
// place and a leftover under a hidden name does not change it.
void file_transaction::finish(const commit_journal& journal) {
    // The old trees go; what cannot be removed stays for a later sweep.
    for (const commit_journal::swap& swap : journal.swaps) {
        std::string ignored;
        const int folder = reach(folder_of(swap.target), reach_mode::open, ignored);
        if (folder >= 0 && (swap.exchanged || !swap.aside.empty())) {
            // The old tree is under the staged name after an exchange, and under the aside name
            // after two renames.
            remove_tree_at(folder, swap.exchanged ? swap.staged.back() : swap.aside, ignored);
        }
    }
    for (const commit_journal::step& step : journal.done) {
        std::string ignored;
        const int folder = reach(folder_of(step.target), reach_mode::open, ignored);
        if (!step.backup.empty() && folder >= 0) {
            ::unlinkat(folder, step.backup.c_str(), 0);
        }
    }
    // Comes last, so that one sync of a folder covers both the renames into it and the removal of
    // its backups.
    for (const std::vector<std::string>& folder_parts : journal.folders) {
        std::string ignored;
        if (const int folder = reach(folder_parts, reach_mode::open, ignored); folder >= 0) {
            sync_folder(folder);
        }
    }
}

// Unlinks the temporaries, removes the folders made and forgets what was noted. The lists are
// empty afterwards, so a second call changes nothing.
void file_transaction::rollback() {
    for (const staged_file& file : _staged) {
        std::string ignored;
        const auto parts = std::span<const std::string>(file.target);
        if (const int folder = reach(parts.first(parts.size() - 1), reach_mode::open, ignored);
            folder >= 0) {
            ::unlinkat(folder, file.temporary.c_str(), 0);
        }
    }
    _staged.clear();
    // The folders go newest first, so each is empty when its turn comes; one that is not
    // stays. Their descriptors go first, since they would outlive the folders.
    _open_folders.clear();
    for (auto it = _made_folders.rbegin(); it != _made_folders.rend(); ++it) {
        std::string ignored;
        const auto parts = std::span<const std::string>(*it);
        // Opened without `reach`, which would fill the cache again with descriptors of folders
        // that are about to go. For {a} and {a, b}, "b" is removed from "a" first, then "a" from
        // the root.
        if (const unique_fd parent =
                open_folder_below(_root, parts.first(parts.size() - 1), nullptr, ignored)) {
            ::unlinkat(parent.get(), it->back().c_str(), AT_REMOVEDIR);
        }
    }
    _made_folders.clear();
    _removals.clear();
    _swaps.clear();
    _finished = true;
}

// Waits, without a time limit, until no other holder has the lock. The path must exist, as nothing
// is created here. The lock binds only programs that ask for it too.
std::optional<file_lock> file_lock::acquire(const fs::path& path, std::string& error) {
    unique_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        error = errno_text();
        return std::nullopt;
    }
    // A signal may interrupt the wait; the lock is then simply asked for again.
    while (::flock(fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            error = errno_text();
            return std::nullopt;
        }
    }
    // The lock belongs to the open descriptor, so the handle moves into the result; closing it
    // here would release the lock at once.
    return file_lock(std::move(fd));
}

}  // namespace engine
