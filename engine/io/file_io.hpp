#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

/// No cap on the bytes `read_file_bytes` takes.
inline constexpr std::uint64_t no_size_limit = UINT64_MAX;

/// An open file descriptor, closed when the handle goes.
class unique_fd {
  public:
    unique_fd() = default;
    explicit unique_fd(int fd) : _fd(fd) {}
    ~unique_fd();
    unique_fd(unique_fd&& other) noexcept;
    unique_fd& operator=(unique_fd&& other) noexcept;
    unique_fd(const unique_fd&) = delete;
    unique_fd& operator=(const unique_fd&) = delete;

    int get() const { return _fd; }
    explicit operator bool() const { return _fd >= 0; }
    /// Closes now; false (and `error`) when the close reports a failure, such as a full disk.
    bool close(std::string& error);

  private:
    int _fd = -1;
};

/// Opens a regular file for reading; a link to one is followed. The open never blocks, so a
/// FIFO, a device or a folder is refused at once with `error` naming what it is.
unique_fd open_regular_file(const std::filesystem::path& path, std::string& error);

/// Reads a whole regular file (see `open_regular_file`) of at most `max_bytes`; nullopt and
/// `error` set when it cannot be read or is larger.
std::optional<std::vector<unsigned char>> read_file_bytes(const std::filesystem::path& path,
                                                          std::string& error,
                                                          std::uint64_t max_bytes = no_size_limit);

/// Writes all of `bytes` to `fd`; false and `error` set on failure.
bool write_all(int fd, std::span<const unsigned char> bytes, std::string& error);

/// Copies everything from the read position of `from` to `to` (copy_file_range where the file
/// systems allow, plain reads and writes otherwise); false and `error` set on failure.
bool copy_all(int from, int to, std::string& error);

/// Writes a whole file, replacing it; false and `error` set when it cannot be written.
bool write_file_bytes(const std::filesystem::path& path, std::span<const unsigned char> bytes,
                      std::string& error);

/// Writes a whole text file, replacing it; false and `error` set when it cannot be written.
bool write_text_file(const std::filesystem::path& path, std::string_view text, std::string& error);

/// Replaces a file's content through a new temporary file beside it, synced and renamed into
/// place, so that a failed write or a crash leaves the old content whole; a link at the path
/// is replaced, never written through. False and `error` set on failure.
bool replace_file_contents(const std::filesystem::path& path, std::string_view text,
                           std::string& error);

/// Creates a new file readable by its owner only (mode 0600) holding `text`; an existing file
/// at the path is refused, so nothing else is overwritten or exposed. When the text cannot be
/// written whole (a full disk), the file goes again, so a retry finds the path free.
bool create_private_file(const std::filesystem::path& path, std::string_view text,
                         std::string& error);

/// Removes a file or a folder tree, first making every entry writable (so read-only files
/// go too); a missing path is no failure. Links are removed, never followed.
bool remove_tree(const std::filesystem::path& path, std::string& error);

/// Removes the entry `name` of the open folder `folder` with everything below it, never
/// following a symbolic link (a link is removed itself); a missing entry is no failure.
bool remove_tree_at(int folder, const std::string& name, std::string& error);

/// The names in an open folder, "." and ".." left out, in the order the file system lists them;
/// nullopt (errno set) when it cannot be listed.
std::optional<std::vector<std::string>> names_in_folder(int folder);

/// True when `path`, made absolute and normal, lies inside `folder` (compared by components).
bool path_is_inside(const std::filesystem::path& path, const std::filesystem::path& folder);

/// A path made absolute and lexically normal, without a trailing separator.
std::filesystem::path normal_absolute(const std::filesystem::path& path);

/// The components of a relative path split on '/', empty parts dropped; nullopt and `error`
/// set for a path that `relative_path_problem` refuses.
std::optional<std::vector<std::string>> split_relative(std::string_view relative,
                                                       std::string& error);

/// Opens the folder reached from `root` through `folders` without following a symbolic link
/// anywhere below `root` (the root is the caller's own and may be one). With `created` given,
/// missing folders are made and each one made is appended to it; without, a missing folder is
/// an error. An empty handle and `error` on failure.
unique_fd open_folder_below(const std::filesystem::path& root, std::span<const std::string> folders,
                            std::vector<std::vector<std::string>>* created, std::string& error);

/// A regular file found directly in a folder, with its first bytes.
struct folder_file {
    std::string name;
    std::vector<unsigned char> head;
};

/// The regular files directly in the folder below `root` (as `open_folder_below` reaches it),
/// each with up to `head_size` first bytes; links and anything else are left out.
std::optional<std::vector<folder_file>> list_files_below(const std::filesystem::path& root,
                                                         std::span<const std::string> folders,
                                                         std::size_t head_size, std::string& error);

/// Files written as a whole or not at all. Each file is written beside its target under a new
/// temporary name; only `commit` syncs them and moves them all into place and removes the files
/// marked for removal. A transaction that is not committed removes its temporaries and the
/// folders it made, so what was there stays as it was. Nothing is written or removed through a
/// symbolic link below the root, and nothing outside it.
class file_transaction {
  public:
    /// Writes a file's content to an open descriptor; false and `error` set on failure.
    using content_writer = std::function<bool(int fd, std::string& error)>;

    explicit file_transaction(std::filesystem::path root);
    ~file_transaction();
    file_transaction(const file_transaction&) = delete;
    file_transaction& operator=(const file_transaction&) = delete;

    const std::filesystem::path& root() const { return _root; }

    /// Why `relative` cannot take a file: a folder on its way is a file or a link, or the
    /// target itself is a folder, a link or anything but a regular file. Empty when it can.
    std::string file_problem(std::span<const std::string> relative) const;
    /// Why `relative` cannot be a folder: it or a folder on its way is a file or a link.
    std::string folder_problem(std::span<const std::string> relative) const;

    /// Makes the folder and any missing parents now; the ones made go again on rollback.
    bool make_folders(std::span<const std::string> relative, std::string& error);
    /// Writes the file for `relative` through `write` into a new temporary file beside it
    /// (its folders are made as by `make_folders`).
    bool stage(std::span<const std::string> relative, const content_writer& write,
               std::string& error);
    bool stage_bytes(std::span<const std::string> relative, std::span<const unsigned char> bytes,
                     std::string& error);
    /// Marks a file to be removed at commit, once every staged file is in place.
    void remove_on_commit(std::vector<std::string> relative);
    /// At commit, once every staged file is in place, puts the folder `staged` in the place of
    /// its sibling `target` in one exchange of names, so that a reader of `target` finds the
    /// old tree or the new one whole, never a mix; the old tree then goes. Where the file
    /// system cannot exchange, the old tree is renamed aside (".NAME.PID-N.old") first, which a
    /// later `sweep_unfinished_swaps` puts back if the process dies before the new one is in.
    void swap_folder_on_commit(std::vector<std::string> staged, std::vector<std::string> target);

    /// Moves every staged file into place, swaps the folders and removes the marked files.
    /// Every staged file's
    /// data is on the disk first (each file synced on its own, never the whole file system)
    /// and the folders are synced after the renames. When a step fails, the steps done are
    /// undone, so the folder is as before, and `error` says why.
    bool commit(std::string& error);
    /// Removes the temporaries and the folders made (when empty); called unless committed.
    void rollback();

  private:
    struct staged_file {
        std::vector<std::string> target;
        std::string temporary;
    };

    enum class reach_mode { open, create, probe };
    static constexpr int missing_folder = -2;

    /// What a commit has done so far, so that a failure half-way can put every file back: each
    /// step that replaces or removes a file first keeps the old one under a backup name.
    struct commit_journal {
        struct step {
            std::vector<std::string> target;
            std::string backup;    // the old file's backup name; empty when it has none
            bool existed = false;  // a file stood at the target before
        };
        struct swap {
            std::vector<std::string> staged;
            std::vector<std::string> target;
            bool exchanged = false;  // the names were exchanged: the old tree is under `staged`
            std::string aside;       // the old tree's name when it was renamed aside instead
        };
        std::vector<step> done;
        std::vector<swap> swaps;
        std::set<std::vector<std::string>> folders;  // the folders whose entries changed
    };

    /// Renames every staged file into place; false and `error` at the first that fails.
    bool place_staged(commit_journal& journal, std::string& error);
    /// Moves every file listed for removal aside; false and `error` at the first that fails.
    bool move_removals_aside(commit_journal& journal, std::string& error);
    /// Puts every staged folder in its target's place; false and `error` at the first that fails.
    bool swap_folders(commit_journal& journal, std::string& error);
    /// Puts back what the journal says was done, then rolls the rest back.
    void undo(const commit_journal& journal);
    /// Drops the backups and syncs the folders whose entries changed, so the renames last.
    void finish(const commit_journal& journal);

    /// The folder below the root, reached without following a link: its descriptor, kept open
    /// for later calls and valid until the next call; -1 and `error` when it cannot be reached,
    /// or `missing_folder` when a part is missing and `mode` is probe. With create, the folders
    /// made are appended to `made`.
    int reach(std::span<const std::string> folders, reach_mode mode, std::string& error,
              std::vector<std::vector<std::string>>* made = nullptr) const;
    /// Syncs every staged file, so that none is renamed into place before all are on disk.
    bool sync_staged(std::string& error) const;
    /// Why `relative` cannot be a file (or a folder): see file_problem and folder_problem.
    std::string walk_problem(std::span<const std::string> relative, bool last_is_folder) const;

    std::filesystem::path _root;
    std::vector<staged_file> _staged;
    std::vector<std::vector<std::string>> _removals;
    std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> _swaps;
    std::vector<std::vector<std::string>> _made_folders;
    bool _finished = false;
    // Folders already reached, by their path below the root: a package's files share few
    // folders, and walking each path from the root again would cost its depth every time.
    // At most a few hundred are kept open.
    mutable std::unordered_map<std::string, unique_fd> _open_folders;
};

/// An exclusive lock (flock) on a file or folder, held while the object lives; other
/// processes taking the same lock wait for it.
class file_lock {
  public:
    /// Waits for the lock on `path`, which must exist; nullopt and `error` on failure.
    static std::optional<file_lock> acquire(const std::filesystem::path& path, std::string& error);

  private:
    explicit file_lock(unique_fd fd) : _fd(std::move(fd)) {}
    unique_fd _fd;
};

}  // namespace engine
