#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

/// The device's key-value store: one SQLite database of keys that each hold an integer or a
/// text. Every set is committed (WAL journal, synchronous=FULL) before it returns, so a crash
/// or a kill never loses a saved value. Opening never fails: a file that SQLite reports as
/// corrupt or not a database is moved aside (with its -wal and -shm files) and replaced by a
/// fresh one; any other failure to open leaves the file untouched and keeps the values in
/// memory for this process. Both write an error line. Main thread only.
class preferences {
  public:
    /// How long a set waits for a lock that another process (the authoring tool) holds.
    static constexpr std::chrono::milliseconds default_busy_timeout{2000};

    /// Opens (or creates) the database file at `path`.
    explicit preferences(const std::filesystem::path& path,
                         std::chrono::milliseconds busy_timeout = default_busy_timeout);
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

    /// The integer under `key`, or `default_value` when the key is missing, holds a text or
    /// holds an integer outside 32 bits.
    int get_int(std::string_view key, int default_value);
    /// The text under `key`, or `default_value` when the key is missing or holds an integer.
    std::string get_text(std::string_view key, std::string_view default_value);
    bool has_key(std::string_view key);
    /// Each set replaces whatever the key held; false (and an error line) when it could not be
    /// committed.
    bool set_int(std::string_view key, int value);
    bool set_text(std::string_view key, std::string_view value);
    /// Removes the key; removing a missing key is no error.
    bool delete_key(std::string_view key);

    /// True when the file could not be opened and the values live in memory only.
    bool in_memory() const { return _in_memory; }
    /// The file this store was asked to open.
    const std::filesystem::path& path() const { return _path; }

  private:
    enum class open_result { opened, corrupt, failed };

    open_result open_file(std::string& error);
    bool prepare(std::string& error);
    void open_memory();
    void close();
    bool set_value(std::string_view key, const std::int64_t* number, std::string_view text);
    void log_read_error(std::string_view key);

    std::filesystem::path _path;
    std::chrono::milliseconds _busy_timeout;
    bool _in_memory = false;
    bool _read_error_logged = false;
    sqlite3* _db = nullptr;
    sqlite3_stmt* _select = nullptr;
    sqlite3_stmt* _upsert = nullptr;
    sqlite3_stmt* _delete = nullptr;
};

}  // namespace engine
