#include "engine/platform/preferences.hpp"

#include <SDL.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <utility>

#include "engine/core/log.hpp"
#include "engine/io/file_io.hpp"
#include "engine/platform/sqlite_memory.hpp"
#include "engine/platform/sqlite_vfs.hpp"

namespace engine {
namespace {

// SQLite's texts may span lines (the integrity check gives one line a problem); a log line is
// one line.
std::string one_line(std::string_view text) {
    std::string line;
    for (const char c : text) {
        if (c == '\n') {
            line += "; ";
        } else if (static_cast<unsigned char>(c) < 0x20) {
            line += ' ';
        } else {
            line += c;
        }
    }
    return line;
}

// Steps a prepared statement once and resets it; the step's result.
int step_once(sqlite3_stmt* statement) {
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return rc;
}

constexpr int reads_between_retries = 60;  // about a second of the menu's reads

// A save of one key adds one page to the log. Folding the log into the file costs two syncs
// and the next save one more (the log's new header); opening the store reads the whole log
// through, about a microsecond a frame. Every 100 frames keeps the sum of both small for
// sessions of a few to a few dozen saves.
constexpr int log_frames_between_checkpoints = 100;
#ifndef __EMSCRIPTEN__
// The log is given room for that many frames (and a few more) up front: a commit that writes
// over blocks the log already has syncs no change of its size, which costs about half of a
// sync that makes the file grow. (The browser's file system has no syncs, and no log.)
constexpr int log_frames_made_room_for = log_frames_between_checkpoints + 28;
constexpr std::int64_t log_header_bytes = 32;
constexpr std::int64_t log_frame_header_bytes = 24;
#endif

bool is_corruption(int result_code) {
    const int primary = result_code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Resets a prepared statement and drops its bindings when a use of it ends.
class statement_use {
  public:
    explicit statement_use(sqlite3_stmt* statement) : _statement(statement) {}
    ~statement_use() {
        sqlite3_reset(_statement);
        sqlite3_clear_bindings(_statement);
    }
    statement_use(const statement_use&) = delete;
    statement_use& operator=(const statement_use&) = delete;

  private:
    sqlite3_stmt* _statement;
};

// Runs one statement to its end; `first_text` gets the first column of the first row.
int run(sqlite3* db, const char* sql, std::string* first_text = nullptr) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (rc != SQLITE_OK) {
        return rc;
    }
    bool first = true;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        if (first && first_text != nullptr) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            *first_text = text != nullptr ? reinterpret_cast<const char*>(text) : "";
        }
        first = false;
    }
    sqlite3_finalize(statement);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix) {
    std::filesystem::path result = path;
    result += std::string(suffix);
    return result;
}

// Moves a damaged database and its journal files to the first free "<file>.corrupt[-N]" name;
// the journal files go too, since SQLite would otherwise replay them into the new file.
bool set_aside(const std::filesystem::path& path, std::filesystem::path& aside,
               std::string& error) {
    std::error_code ec;
    for (int n = 1; n <= 1000; ++n) {
        aside = with_suffix(path, n == 1 ? std::string(".corrupt") : fmt::format(".corrupt-{}", n));
        if (!std::filesystem::exists(aside, ec) &&
            !std::filesystem::exists(with_suffix(aside, "-wal"), ec)) {
            break;
        }
    }
    std::filesystem::rename(path, aside, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    for (const std::string_view journal : {"-wal", "-shm"}) {
        const std::filesystem::path file = with_suffix(path, journal);
        if (std::filesystem::exists(file, ec)) {
            std::filesystem::rename(file, with_suffix(aside, journal), ec);
            if (ec) {
                error = fmt::format("{}: {}", file.string(), ec.message());
                return false;
            }
        }
    }
    return true;
}

// Binds a key as text; an empty key's data pointer may be null, which SQLite would bind as NULL.
void bind_key(sqlite3_stmt* statement, std::string_view key) {
    sqlite3_bind_text(statement, 1, key.empty() ? "" : key.data(), static_cast<int>(key.size()),
                      SQLITE_STATIC);
}

struct process_store {
    std::unique_ptr<preferences> store;
    std::filesystem::path path;
};

process_store& process() {
    static process_store instance;
    return instance;
}

// A path as an SQLite URI ("file:" and the path, every byte but the plainest escaped).
std::string file_uri(const std::filesystem::path& path) {
    std::string uri = "file:";
    for (const char c : path.string()) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '/' || c == '.' || c == '_' || c == '-') {
            uri += c;
        } else {
            uri += fmt::format("%{:02X}", byte);
        }
    }
    return uri;
}

void (*saved_hook)() = nullptr;

void notify_saved() {
    if (saved_hook != nullptr) {
        saved_hook();
    }
}

}  // namespace

preferences::preferences(const std::filesystem::path& path, std::chrono::milliseconds busy_timeout,
                         std::chrono::milliseconds save_timeout)
    : _path(path), _busy_timeout(busy_timeout), _save_timeout(save_timeout) {
    use_pooled_sqlite_memory();
    if (_path.empty()) {
        log_error("preferences: no file to keep them in; values are kept in memory for this run");
        open_memory();
        return;
    }
    // A file named for a folder not made yet (`--prefs`, a fresh data folder) gets its folder.
    std::error_code folder_error;
    if (_path.has_parent_path()) {
        std::filesystem::create_directories(_path.parent_path(), folder_error);
    }
    std::string error;
    open_result result = open_file(error);
    if (result == open_result::corrupt) {
        close();
        std::error_code ec;
        std::filesystem::path aside;
        std::string move_error;
        if (!std::filesystem::is_regular_file(_path, ec)) {
            result = open_result::failed;
        } else if (!set_aside(_path, aside, move_error)) {
            error = fmt::format("{}; it could not be moved aside: {}", error, move_error);
            result = open_result::failed;
        } else {
            log_error(fmt::format(
                "preferences: {} is not a readable database ({}); moved it to {} and started a "
                "new one",
                _path.string(), one_line(error), aside.string()));
            result = open_file(error);
        }
    }
    if (result == open_result::failed) {
        // Reading takes no write lock: a file that another process is writing, or one that
        // is read-only, still gives the values remembered in it.
        close();
        std::string read_error;
        if (open_read_only(read_error)) {
            log_info(fmt::format(
                "preferences: {} is open for reading only ({}); changes are kept in memory and "
                "saved when it can take them",
                _path.string(), one_line(error)));
            return;
        }
    }
    if (result != open_result::opened) {
        close();
        log_error(
            fmt::format("preferences: cannot open {} ({}); values are kept in memory for "
                        "this run",
                        _path.string(), one_line(error)));
        open_memory();
    }
}

preferences::~preferences() {
    // The last chance for changes kept in memory: closing is no frame, so it may wait.
    std::string error;
    if (!_unsaved.empty() && !save_changes(_busy_timeout, error)) {
        log_error(fmt::format("preferences: {} change(s) could not be saved to {} ({})",
                              _unsaved.size(), _path.string(), one_line(error)));
    }
    close();
}

preferences::open_result preferences::open_file(std::string& error) {
    // A file that is not there yet, or is empty, with no log either, has no pages that could
    // be damaged.
    const auto empty_or_missing = [](const std::filesystem::path& file) {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(file, ec);
        return ec || size == 0;
    };
    const bool fresh = empty_or_missing(_path) && empty_or_missing(with_suffix(_path, "-wal"));
    // The store is used from the main thread alone, so its connection needs no lock of its own.
    int rc = sqlite3_open_v2(_path.c_str(), &_db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             sqlite_vfs_for_kept_logs());
    const auto fail = [&](int code) {
        error = _db != nullptr ? sqlite3_errmsg(_db) : sqlite3_errstr(code);
        return is_corruption(code) ? open_result::corrupt : open_result::failed;
    };
    if (rc != SQLITE_OK) {
        return fail(rc);
    }
    sqlite3_extended_result_codes(_db, 1);
    // Until the file has passed its checks its -wal and -shm files belong to a file that may
    // be set aside or left alone: a close before then folds nothing (`close` folds the log
    // once the store is open).
    sqlite3_db_config(_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_busy_timeout(_db, static_cast<int>(_busy_timeout.count()));
    if (sqlite3_db_readonly(_db, "main") == 1) {
        error = "the file is read-only";
        return open_result::failed;
    }
    // A new file gets small pages: a save then appends a 1 KB frame to the journal, so most
    // saves sync one block of a file that seldom grows, about what one raw write costs. A file
    // made with other pages keeps them (the setting only applies before the first table).
    if (fresh && (rc = run(_db, "PRAGMA page_size=1024")) != SQLITE_OK) {
        return fail(rc);
    }
    // The first statement reads the header, which is where a file that is no database shows.
    std::string mode;
    if ((rc = run(_db, "PRAGMA journal_mode=WAL", &mode)) != SQLITE_OK) {
        return fail(rc);
    }
    if ((rc = run(_db, "PRAGMA synchronous=FULL")) != SQLITE_OK) {
        return fail(rc);
    }

    // Damage inside the file shows only when its pages are read; the store is small, so all
    // of it is checked once here rather than failing a save later.
    if (!fresh) {
        std::string check;
        if ((rc = run(_db, "PRAGMA quick_check", &check)) != SQLITE_OK) {
            return fail(rc);
        }
        if (check != "ok") {
            error = fmt::format("integrity check: {}", check);
            return open_result::corrupt;
        }
    }
    if (!prepare(error)) {
        return open_result::failed;
    }
    // The log file stays (a checkpoint starts it over from its beginning), so within a
    // session its blocks are written over in place rather than made anew.
    int persist = 1;
    sqlite3_file_control(_db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    sqlite3_wal_hook(_db, &preferences::after_log_commit, this);
    make_room_in_log();
    _fold_on_close = true;
    // From here on the store is used on the frame path: a lock is waited for only briefly.
    sqlite3_busy_timeout(_db, static_cast<int>(_save_timeout.count()));
    return open_result::opened;
}

bool preferences::prepare(std::string& error) {
    int rc = run(_db,
                 "CREATE TABLE IF NOT EXISTS preferences("
                 "key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID");
    if (rc == SQLITE_OK) {
        rc = sqlite3_prepare_v2(_db, "SELECT value FROM preferences WHERE key = ?1", -1, &_select,
                                nullptr);
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_prepare_v2(_db,
                                "INSERT INTO preferences(key, value) VALUES(?1, ?2) "
                                "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                                -1, &_upsert, nullptr);
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_prepare_v2(_db, "DELETE FROM preferences WHERE key = ?1", -1, &_delete,
                                nullptr);
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_prepare_v2(_db, "BEGIN IMMEDIATE", -1, &_begin, nullptr);
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_prepare_v2(_db, "COMMIT", -1, &_commit, nullptr);
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_prepare_v2(_db, "ROLLBACK", -1, &_rollback, nullptr);
    }
    if (rc != SQLITE_OK) {
        error = sqlite3_errmsg(_db);
        return false;
    }
    return true;
}

void preferences::make_room_in_log() {
#ifndef __EMSCRIPTEN__
    int page_size = 0;
    std::string page_text;
    if (run(_db, "PRAGMA page_size", &page_text) == SQLITE_OK) {
        page_size = std::atoi(page_text.c_str());
    }
    const std::int64_t wanted =
        log_header_bytes + log_frames_made_room_for * (page_size + log_frame_header_bytes);
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(with_suffix(_path, "-wal"), ec);
    if (page_size <= 0 || ec || static_cast<std::int64_t>(size) >= wanted) {
        return;
    }
    // Zeros past the log's end hold no valid frame, so reading the log stops there. They are
    // written under the write lock, so no other writer appends to the log meanwhile; a lock
    // that is busy leaves it for the next opening.
    sqlite3_busy_timeout(_db, 0);
    if (step_once(_begin) == SQLITE_DONE) {
        sqlite3_file* log = nullptr;
        sqlite3_int64 end = 0;
        if (sqlite3_file_control(_db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) == SQLITE_OK &&
            log != nullptr && log->pMethods != nullptr &&
            log->pMethods->xFileSize(log, &end) == SQLITE_OK) {
            static const char zeros[16384] = {};
            while (end < wanted) {
                const int bytes = static_cast<int>(std::min<sqlite3_int64>(
                    wanted - end, static_cast<sqlite3_int64>(sizeof(zeros))));
                if (log->pMethods->xWrite(log, zeros, bytes, end) != SQLITE_OK) {
                    break;
                }
                end += bytes;
            }
        }
        step_once(_commit);
    }
    sqlite3_busy_timeout(_db, static_cast<int>(_busy_timeout.count()));
#endif
}

bool preferences::open_read_only(std::string& error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(_path, ec)) {
        error = "there is no file to read";
        return false;
    }
    // Reading a WAL database needs its -shm index beside it: one that is there (read-only
    // too) is enough, so the file is first read where it lies, log and all.
    bool opened = false;
    int rc =
        sqlite3_open_v2(_path.c_str(), &_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(_db, 1);
        sqlite3_busy_timeout(_db, static_cast<int>(_busy_timeout.count()));
        // Preparing reads the schema, so a log that cannot be read shows here.
        rc = sqlite3_prepare_v2(_db, "SELECT value FROM preferences WHERE key = ?1", -1, &_select,
                                nullptr);
        opened = rc == SQLITE_OK;
    }
    // A folder that cannot take the index (read-only media, a read-only folder, a copy of the
    // file and its log without it) shows as a file that cannot be opened: a copy of both is
    // read instead, whatever the log holds that the file does not. A file that another process
    // holds locked is never copied, since it may be half written.
    const int primary = rc & 0xFF;
    const bool index_missing = primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY;
    if (!opened) {
        error = _db != nullptr ? sqlite3_errmsg(_db) : sqlite3_errstr(rc);
        close();
    }
    if (!opened && index_missing) {
        std::string copy_error;
        opened = open_copy_in_memory(copy_error);
        if (!opened) {
            error = fmt::format("{}; reading a copy: {}", error, copy_error);
        }
    }
    if (!opened && index_missing) {
        // No room for a copy either: the file alone, read as a file nothing changes (which a
        // clean close leaves holding every value).
        const std::string name = file_uri(_path) + "?immutable=1";
        rc = sqlite3_open_v2(name.c_str(), &_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        opened = rc == SQLITE_OK && sqlite3_prepare_v2(_db,
                                                       "SELECT value FROM preferences WHERE "
                                                       "key = ?1",
                                                       -1, &_select, nullptr) == SQLITE_OK;
        if (!opened) {
            close();
        }
    }
    if (!opened) {
        return false;
    }
    sqlite3_busy_timeout(_db, static_cast<int>(_save_timeout.count()));
    _read_only = true;
    return true;
}

bool preferences::open_copy_in_memory(std::string& error) {
    std::error_code ec;
    std::filesystem::path temporary = std::filesystem::temp_directory_path(ec);
    if (ec) {
        temporary = "/tmp";
    }
    // A folder of this process's own, so nothing another user placed there is read or written.
    std::string name = (temporary / "memory-game-prefs-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) {
        error = fmt::format("cannot make a folder in {} ({})", temporary.string(),
                            std::strerror(errno));
        return false;
    }
    const std::filesystem::path folder = name;
    const std::filesystem::path copy = folder / "prefs.sqlite3";
    const auto copy_file = [&](const std::filesystem::path& from, const std::filesystem::path& to) {
        unique_fd source = open_regular_file(from, error);
        if (!source) {
            return false;
        }
        unique_fd target(
            ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!target) {
            error = fmt::format("cannot write {} ({})", to.string(), std::strerror(errno));
            return false;
        }
        return copy_all(source.get(), target.get(), error) && target.close(error);
    };
    const std::filesystem::path log = with_suffix(_path, "-wal");
    bool copied = copy_file(_path, copy);
    if (copied && std::filesystem::is_regular_file(log, ec)) {
        copied = copy_file(log, with_suffix(copy, "-wal"));
    }
    sqlite3* reader = nullptr;
    bool read = false;
    if (copied) {
        // The copy may write its index and fold its log; the values are then taken into memory,
        // and the copy goes.
        int rc = sqlite3_open_v2(copy.c_str(), &reader, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_open_v2(":memory:", &_db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        }
        if (rc == SQLITE_OK) {
            sqlite3_backup* backup = sqlite3_backup_init(_db, "main", reader, "main");
            if (backup != nullptr) {
                rc = sqlite3_backup_step(backup, -1);
                sqlite3_backup_finish(backup);
                if (rc == SQLITE_DONE) {
                    rc = sqlite3_prepare_v2(_db, "SELECT value FROM preferences WHERE key = ?1", -1,
                                            &_select, nullptr);
                }
            } else {
                rc = sqlite3_errcode(_db);
            }
        }
        read = rc == SQLITE_OK;
        if (!read) {
            // A failed step of the backup leaves its cause in its code, not in a connection.
            error = reader != nullptr && sqlite3_errcode(reader) != SQLITE_OK
                        ? sqlite3_errmsg(reader)
                        : sqlite3_errstr(rc);
            close();
        }
    }
    sqlite3_close_v2(reader);
    std::string remove_error;
    remove_tree(folder, remove_error);
    return read;
}

bool preferences::reopen_for_writing(std::chrono::milliseconds timeout, std::string& error) {
    // The reader stays until a writer is open: a file that still cannot be written goes on
    // showing its values without being read again for every save.
    sqlite3* reader = std::exchange(_db, nullptr);
    sqlite3_stmt* reader_select = std::exchange(_select, nullptr);
    const std::chrono::milliseconds busy = _busy_timeout;
    _busy_timeout = timeout;
    const open_result result = open_file(error);
    _busy_timeout = busy;
    if (result == open_result::opened) {
        sqlite3_finalize(reader_select);
        sqlite3_close_v2(reader);
        _read_only = false;
        return true;
    }
    close();
    _db = reader;
    _select = reader_select;
    return false;
}

void preferences::open_memory() {
    _in_memory = true;
    std::string error;
    if (sqlite3_open_v2(":memory:", &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK ||
        !prepare(error)) {
        // Without even memory the store reads as empty and refuses every set.
        close();
    }
}

int preferences::after_log_commit(void*, sqlite3* db, const char* name, int frames) {
    if (frames >= log_frames_between_checkpoints) {
        // Passive: a reader that still needs the log (the authoring tool) is not waited for.
        // The next commit then starts the log over from its beginning.
        sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    return SQLITE_OK;
}

void preferences::close() {
    if (_db != nullptr && _fold_on_close) {
        // A closed store is whole on its own: what the log holds is folded into the file, so
        // a copy or a backup of the file alone holds every saved value, and a log that goes
        // missing or is cut loses nothing. Passive first, for what another process (the
        // authoring tool) still reading the log allows; then, if this is the last connection,
        // SQLite's own close folds the rest and cuts the log to nothing (the next opening
        // gives it room again).
        sqlite3_wal_checkpoint_v2(_db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        run(_db, "PRAGMA journal_size_limit=0");
        sqlite3_db_config(_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    }
    _fold_on_close = false;
    for (sqlite3_stmt** statement : {&_select, &_upsert, &_delete, &_begin, &_commit, &_rollback}) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
    if (_db != nullptr) {
        sqlite3_close_v2(_db);
        _db = nullptr;
    }
}

const preferences::change* preferences::unsaved(std::string_view key) const {
    const auto found = _unsaved.find(key);
    return found == _unsaved.end() ? nullptr : &found->second;
}

void preferences::retry_now_and_then() {
    // The menu reads the store every frame, so a read is where kept changes get their next
    // chance: every so many reads (not on every one), and without waiting for a lock.
    if (!_unsaved.empty() && ++_reads_since_attempt >= reads_between_retries) {
        retry_saves();
    }
}

int preferences::get_int(std::string_view key, int default_value) {
    retry_now_and_then();
    if (const change* kept = unsaved(key)) {
        const auto* number = std::get_if<std::int64_t>(kept);
        return number != nullptr && *number >= INT32_MIN && *number <= INT32_MAX
                   ? static_cast<int>(*number)
                   : default_value;
    }
    if (_select == nullptr) {
        return default_value;
    }
    statement_use use(_select);
    bind_key(_select, key);
    const int rc = sqlite3_step(_select);
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE) {
            log_read_error(key);
        }
        return default_value;
    }
    if (sqlite3_column_type(_select, 0) != SQLITE_INTEGER) {
        return default_value;
    }
    const sqlite3_int64 value = sqlite3_column_int64(_select, 0);
    if (value < INT32_MIN || value > INT32_MAX) {
        return default_value;
    }
    return static_cast<int>(value);
}

std::string preferences::get_text(std::string_view key, std::string_view default_value) {
    retry_now_and_then();
    if (const change* kept = unsaved(key)) {
        const auto* text = std::get_if<std::string>(kept);
        return text != nullptr ? *text : std::string(default_value);
    }
    if (_select == nullptr) {
        return std::string(default_value);
    }
    statement_use use(_select);
    bind_key(_select, key);
    const int rc = sqlite3_step(_select);
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE) {
            log_read_error(key);
        }
        return std::string(default_value);
    }
    if (sqlite3_column_type(_select, 0) != SQLITE_TEXT) {
        return std::string(default_value);
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(_select, 0));
    const int size = sqlite3_column_bytes(_select, 0);
    return text != nullptr ? std::string(text, static_cast<std::size_t>(size)) : std::string();
}

bool preferences::has_key(std::string_view key) {
    retry_now_and_then();
    if (const change* kept = unsaved(key)) {
        return !std::holds_alternative<std::monostate>(*kept);
    }
    if (_select == nullptr) {
        return false;
    }
    statement_use use(_select);
    bind_key(_select, key);
    const int rc = sqlite3_step(_select);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        log_read_error(key);
    }
    return rc == SQLITE_ROW;
}

bool preferences::set_int(std::string_view key, int value) {
    return change_value(key, std::int64_t{value});
}

bool preferences::set_text(std::string_view key, std::string_view value) {
    return change_value(key, std::string(value));
}

bool preferences::delete_key(std::string_view key) {
    return change_value(key, std::monostate{});
}

bool preferences::change_value(std::string_view key, change value) {
    std::string error;
    bool saved = false;
    if (_unsaved.empty() && _begin != nullptr) {
        // Nothing kept: the change goes straight to the file and is kept only if that fails
        // (a save after a match then allocates nothing of its own).
        saved = save_one(key, value, error);
        if (!saved) {
            _unsaved.insert_or_assign(std::string(key), std::move(value));
        }
    } else {
        _unsaved.insert_or_assign(std::string(key), std::move(value));
        if (_begin == nullptr && !_read_only) {
            log_error(
                fmt::format("preferences: cannot save \"{}\" (no store); kept in memory", key));
            return false;
        }
        saved = save_changes(_save_timeout, error);
    }
    if (saved) {
        if (_saves_failing) {
            _saves_failing = false;
            log_info("preferences: the changes kept in memory are saved");
        }
        return true;
    }
    // One line when saving starts to fail, not one a save: a game saves after every match.
    if (!_saves_failing) {
        _saves_failing = true;
        log_error(fmt::format(
            "preferences: cannot save \"{}\" ({}); kept in memory and saved when the store "
            "can take it",
            key, one_line(error)));
    }
    return false;
}

bool preferences::retry_saves() {
    std::string error;
    if (!save_changes(std::chrono::milliseconds(0), error)) {
        return false;
    }
    if (_saves_failing) {
        _saves_failing = false;
        log_info("preferences: the changes kept in memory are saved");
    }
    return true;
}

bool preferences::write_change(std::string_view key, const change& value) {
    sqlite3_stmt* statement = std::holds_alternative<std::monostate>(value) ? _delete : _upsert;
    bind_key(statement, key);
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        sqlite3_bind_int64(statement, 2, *number);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
        // A text's data pointer may be null when it is empty; SQLite would then store NULL.
        sqlite3_bind_text(statement, 2, text->empty() ? "" : text->data(),
                          static_cast<int>(text->size()), SQLITE_STATIC);
    }
    return step_once(statement) == SQLITE_DONE;
}

bool preferences::save_one(std::string_view key, const change& value, std::string& error) {
    _reads_since_attempt = 0;
    // One statement is its own transaction: it takes the write lock as it starts (waiting the
    // save timeout at most) and commits as it ends, or leaves nothing behind when it fails.
    if (!write_change(key, value)) {
        error = sqlite3_errmsg(_db);
        if (sqlite3_get_autocommit(_db) == 0) {
            step_once(_rollback);
        }
        return false;
    }
    notify_saved();
    return true;
}

bool preferences::save_changes(std::chrono::milliseconds timeout, std::string& error) {
    _reads_since_attempt = 0;
    if (_unsaved.empty()) {
        return true;
    }
    if (_read_only && !reopen_for_writing(timeout, error)) {
        return false;
    }
    if (_begin == nullptr) {
        error = "no store";
        return false;
    }
    const auto fail = [&](bool in_transaction) {
        error = sqlite3_errmsg(_db);
        if (in_transaction) {
            step_once(_rollback);
        }
        sqlite3_busy_timeout(_db, static_cast<int>(_save_timeout.count()));
        return false;
    };
    sqlite3_busy_timeout(_db, static_cast<int>(timeout.count()));
    if (step_once(_begin) != SQLITE_DONE) {
        return fail(false);
    }
    for (const auto& [key, value] : _unsaved) {
        if (!write_change(key, value)) {
            return fail(true);
        }
    }
    if (step_once(_commit) != SQLITE_DONE) {
        // A commit that could not take its lock leaves the transaction open.
        return fail(sqlite3_get_autocommit(_db) == 0);
    }
    sqlite3_busy_timeout(_db, static_cast<int>(_save_timeout.count()));
    _unsaved.clear();
    notify_saved();
    return true;
}

void preferences::log_read_error(std::string_view key) {
    // The menu reads a key every frame; one line tells the problem without flooding the log.
    if (!_read_error_logged) {
        _read_error_logged = true;
        log_error(fmt::format("preferences: cannot read \"{}\" ({})", key, sqlite3_errmsg(_db)));
    }
}

preferences& preferences::instance() {
    process_store& process_wide = process();
    if (!process_wide.store) {
        const std::filesystem::path path =
            process_wide.path.empty() ? default_path() : process_wide.path;
        process_wide.store = std::make_unique<preferences>(path);
    }
    return *process_wide.store;
}

void preferences::set_path(std::filesystem::path path) {
    process_store& process_wide = process();
    process_wide.store.reset();
    process_wide.path = std::move(path);
}

void preferences::set_saved_hook(void (*hook)()) {
    saved_hook = hook;
}

void preferences::close_instance() {
    process().store.reset();
}

std::filesystem::path preferences::default_path() {
    char* folder = SDL_GetPrefPath("", "memory-game");
    if (folder == nullptr) {
        return {};
    }
    std::filesystem::path path = std::filesystem::path(folder) / "prefs.sqlite3";
    SDL_free(folder);
    return path;
}

}  // namespace engine
