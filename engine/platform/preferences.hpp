#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

/// The device's key-value store: one SQLite database of keys that each hold an integer or a
/// text. Every set is committed (WAL journal, synchronous=FULL) before it returns, so a crash
/// or a kill never loses a saved value. A set that the file cannot take at once (another
/// process holds its lock past a short wait, the disk is full) never stalls the caller: the
/// value is kept in memory, read back from there, and written with a later set, a later read
/// (every 60th read, without waiting) or at the latest when the store closes. A file that
/// cannot be opened for writing (another process holds its write lock, or it is read-only)
/// is opened for reading: its values show, changes are kept as above and written once the
/// file takes them (a read-only file says once that it cannot). A file whose folder cannot take
/// SQLite's -shm index (read-only media, a read-only folder) is read from a private copy of it
/// and its log, taken into memory. Opening never fails: a file that SQLite reports as corrupt or
/// not a database is moved aside (with its -wal and -shm files) and replaced by a fresh one; any
/// other failure to open leaves the file untouched and keeps the values in memory for this
/// process. Both write an error line. While the store is open, the journal (the -wal file) has
/// room made in it up front and is folded into the file every 100 saves, so a save writes over
/// blocks the log already has. A clean close folds the log into the file and cuts it to
/// nothing: the file alone then holds every saved value, for a copy, a backup, or a log that
/// goes missing. Main thread only.
class preferences {
  public:
    /// How long opening (and the last save at closing) waits for a lock that another process
    /// (the authoring tool) holds.
    static constexpr std::chrono::milliseconds default_busy_timeout{2000};
    /// How long a set waits for such a lock before it keeps the value for later: short, since
    /// sets happen on the frame path.
    static constexpr std::chrono::milliseconds default_save_timeout{20};

    /// Opens (or creates) the database file at `path`.
    explicit preferences(const std::filesystem::path& path,
                         std::chrono::milliseconds busy_timeout = default_busy_timeout,
                         std::chrono::milliseconds save_timeout = default_save_timeout);
    ~preferences();
    preferences(const preferences&) = delete;
    preferences& operator=(const preferences&) = delete;

    /// The process-wide store, opened on first use at the path set with `set_path` or, when
    /// none was set, at `default_path()`.
    static preferences& instance();
    /// Sets the process-wide store's file (`--prefs FILE`, tests). Meant for before first use;
    /// if the store is already open it is closed, and the next use opens the new file.
    static void set_path(std::filesystem::path path);
    /// Closes the process-wide store (at exit, and between tests); the next use reopens it.
    static void close_instance();
    /// SDL_GetPrefPath("", "memory-game") + "prefs.sqlite3" (on Linux under $XDG_DATA_HOME);
    /// empty when SDL cannot give a folder.
    static std::filesystem::path default_path();
    /// Called after every save that reached the file: the web build copies the file into the
    /// browser's storage then. Null (the default) for none.
    static void set_saved_hook(void (*hook)());

    /// The integer under `key`, or `default_value` when the key is missing, holds a text or
    /// holds an integer outside 32 bits.
    int get_int(std::string_view key, int default_value);
    /// The text under `key`, or `default_value` when the key is missing or holds an integer.
    std::string get_text(std::string_view key, std::string_view default_value);
    bool has_key(std::string_view key);
    /// Each set replaces whatever the key held. True when it is committed; false when it is
    /// kept in memory to be written later (with one error line when saves start failing).
    bool set_int(std::string_view key, int value);
    bool set_text(std::string_view key, std::string_view value);
    /// Removes the key; removing a missing key is no error. Kept for later as a set is.
    bool delete_key(std::string_view key);
    /// Writes the changes kept in memory now, without waiting for a lock; true when none is
    /// left.
    bool retry_saves();
    /// How many keys hold a change that is not in the file yet.
    std::size_t unsaved_count() const { return _unsaved.size(); }

    /// True when the file could not be opened and the values live in memory only.
    bool in_memory() const { return _in_memory; }
    /// True while the file is open for reading only (see the class comment).
    bool read_only() const { return _read_only; }
    /// The file this store was asked to open.
    const std::filesystem::path& path() const { return _path; }

  private:
    enum class open_result { opened, corrupt, failed };
    /// A change not in the file yet: a removal, an integer or a text.
    using change = std::variant<std::monostate, std::int64_t, std::string>;

    open_result open_file(std::string& error);
    bool prepare(std::string& error);
    /// Extends a short log file with zeros up to room for the frames of a checkpoint's span.
    void make_room_in_log();
    void open_memory();
    /// Opens the file for reading alone; false and `error` when even that fails.
    bool open_read_only(std::string& error);
    /// Copies the file and its log into a private temporary folder, reads the copy into an
    /// in-memory database that becomes this store's reader, and removes the copy; false and
    /// `error` when that fails.
    bool open_copy_in_memory(std::string& error);
    /// Opens the read-only file for writing again, waiting at most `timeout` for its lock;
    /// when it still cannot be, it stays open for reading and `error` says why.
    bool reopen_for_writing(std::chrono::milliseconds timeout, std::string& error);
    void close();
    /// SQLite's hook after each commit to the log: folds the log into the file once it holds
    /// enough frames.
    static int after_log_commit(void* store, sqlite3* db, const char* name, int frames);
    bool change_value(std::string_view key, change value);
    /// Writes every change kept in memory in one transaction, waiting at most `timeout` for
    /// the lock; on failure they stay kept and `error` says why.
    bool save_changes(std::chrono::milliseconds timeout, std::string& error);
    void retry_now_and_then();
    /// Binds and steps the statement that writes one change; true when it is done.
    bool write_change(std::string_view key, const change& value);
    /// Writes one change in its own transaction (the busy timeout is the save timeout).
    bool save_one(std::string_view key, const change& value, std::string& error);
    const change* unsaved(std::string_view key) const;
    void log_read_error(std::string_view key);

    std::filesystem::path _path;
    std::chrono::milliseconds _busy_timeout;
    std::chrono::milliseconds _save_timeout;
    bool _in_memory = false;
    bool _read_only = false;
    bool _read_error_logged = false;
    bool _saves_failing = false;
    /// The file is open for writing and has passed its checks: closing folds its log into it.
    bool _fold_on_close = false;
    int _reads_since_attempt = 0;
    std::map<std::string, change, std::less<>> _unsaved;
    sqlite3* _db = nullptr;
    sqlite3_stmt* _select = nullptr;
    sqlite3_stmt* _upsert = nullptr;
    sqlite3_stmt* _delete = nullptr;
    sqlite3_stmt* _begin = nullptr;
    sqlite3_stmt* _commit = nullptr;
    sqlite3_stmt* _rollback = nullptr;
};

}  // namespace engine
