#include "engine/platform/preferences.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <climits>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/log.hpp"
#include "engine/platform/sqlite_memory.hpp"
#include "engine/testing/small_disk.hpp"
#include "engine/testing/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps bytes as they are, which the comparisons of damaged files need. A file that
// cannot be opened gives an empty string.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole content; the stream closes on return, so the bytes are in the file before a
// store opens it.
void write_all(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

/// The integer stored under `key` in the file, read by a connection of its own; -1 if none.
int stored_int(const fs::path& file, const char* key) {
    // A second connection sees just what has been committed, so it can tell a value in the file
    // from one the store merely remembers.
    sqlite3* db = nullptr;
    int value = -1;
    // Read-only mode keeps a check from creating a file that is not there.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT value FROM preferences WHERE key = ?1", -1, &statement,
                           nullptr);
        sqlite3_bind_text(statement, 1, key, -1, SQLITE_STATIC);
        if (sqlite3_step(statement) == SQLITE_ROW) {
            value = sqlite3_column_int(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    // SQLite usually hands back a handle even when opening fails, so the close stands outside the
    // condition; closing null does nothing.
    sqlite3_close(db);
    return value;
}

/// Copies what the file's log holds into the file itself and removes the log, as a program
/// without this store's settings does when it closes the file last; true when it did.
bool fold_log_into_file(const fs::path& file) {
    sqlite3* db = nullptr;
    // The first read opens the log; a checkpoint before it would find none.
    bool folded = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
                  sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr,
                               nullptr) == SQLITE_OK &&
                  sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                                            nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return folded && !fs::exists(file.string() + "-wal");
}

/// Another process that holds the database's write lock until it is told to let go.
class lock_holder {
  public:
    // Forks a child that takes the lock and reports over one pipe, then waits on the other. The
    // constructor returns once the report is in, so the lock is already held, or known not to be,
    // when the test goes on.
    explicit lock_holder(const fs::path& file) {
        int ready[2];
        int go[2];
        if (::pipe(ready) != 0 || ::pipe(go) != 0) {
            return;
        }
        _child = ::fork();
        if (_child == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            sqlite3* db = nullptr;
            sqlite3_open(file.c_str(), &db);
            // BEGIN IMMEDIATE takes the write lock at once instead of at the first write, so 'y'
            // means the lock is really held.
            const char state =
                sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK ? 'y'
                                                                                            : 'n';
            char ignored = 0;
            // The read blocks until the parent closes its end, which gives 0, and just a negative
            // result is an error. The child closed its own copy of that end above; otherwise the
            // end of the pipe would never come.
            if (::write(ready[1], &state, 1) != 1 || ::read(go[0], &ignored, 1) < 0) {
                ::_exit(1);
            }
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(go[0]);
        _go = go[1];
        char state = 0;
        // A child that dies before reporting makes the read return 0, which leaves this false.
        _holding = ::read(ready[0], &state, 1) == 1 && state == 'y';
        ::close(ready[0]);
    }
    ~lock_holder() { release(); }

    bool holding() const { return _holding; }
    // Closes the pipe and waits for the child to exit, so the lock is gone when this returns.
    // Further calls do nothing, which lets a test release early and the destructor call it again.
    void release() {
        if (_go >= 0) {
            ::close(_go);  // the child reads the end of the pipe as its signal
            _go = -1;
            int status = 0;
            ::waitpid(_child, &status, 0);
        }
    }

  private:
    pid_t _child = -1;
    // The write end the child waits on; -1 when there is no child to release.
    int _go = -1;
    bool _holding = false;
};

// The log is kept off stderr during a test, since many of these tests provoke errors on purpose.
class preferences_test : public ::testing::Test {
  protected:
    void SetUp() override { engine::set_log_to_stderr(false); }
    void TearDown() override {
        // The process-wide store outlives a test, so it must be closed here or the next test would
        // find it open on an old file.
        engine::preferences::close_instance();
        engine::set_log_to_stderr(true);
    }

    // Declared first because the two paths below are built from it, and members are initialised in
    // declaration order.
    engine::testing::temp_folder _temporary{"preferences_test"};
    fs::path _folder = _temporary.path();
    fs::path _file = _folder / "prefs.sqlite3";
};

}  // namespace

TEST_F(preferences_test, integers_and_texts_round_trip_and_keep_their_kind) {
    engine::log_capture log;
    engine::preferences store(_file);
    EXPECT_FALSE(store.in_memory());
    EXPECT_FALSE(store.has_key("score"));
    EXPECT_EQ(store.get_int("score", -1), -1);
    EXPECT_EQ(store.get_text("score", "none"), "none");

    for (const int value : {0, 1, -1, INT_MAX, INT_MIN}) {
        EXPECT_TRUE(store.set_int("score", value));
        // The fallback 42 is none of the values saved, so a read that missed the stored value
        // would show.
        EXPECT_EQ(store.get_int("score", 42), value);
    }
    // A key holding an integer is no text, and the other way round.
    EXPECT_EQ(store.get_text("score", "none"), "none");

    // Mixes both kinds of quote, an SQL statement, a newline and two Cyrillic letters in UTF-8.
    // Text pasted into a statement without care would break or drop the table.
    const std::string awkward = "it's \"quoted\"'; DROP TABLE preferences; --\n\xd0\xbf\xd1\x80";
    // An empty text is a stored value and must not be taken for an absent key.
    for (const std::string& text : {std::string("638000000000000000"), std::string(), awkward}) {
        EXPECT_TRUE(store.set_text("rul", text));
        EXPECT_EQ(store.get_text("rul", "none"), text);
    }
    EXPECT_EQ(store.get_int("rul", 7), 7);
    // The text "12" stays a text.
    EXPECT_TRUE(store.set_text("digits", "12"));
    // A text of digits is not converted, so asking for an integer gives the fallback.
    EXPECT_EQ(store.get_int("digits", -1), -1);

    // A key can change its kind.
    EXPECT_TRUE(store.set_int("rul", 5));
    EXPECT_EQ(store.get_int("rul", 0), 5);
    EXPECT_EQ(store.get_text("rul", "none"), "none");

    EXPECT_TRUE(store.has_key("score"));
    EXPECT_TRUE(store.delete_key("score"));
    EXPECT_FALSE(store.has_key("score"));
    // Deleting a key that is already gone succeeds, since the wanted state holds.
    EXPECT_TRUE(store.delete_key("score"));
    EXPECT_EQ(store.get_int("score", -1), -1);
    EXPECT_TRUE(store.has_key("digits"));
    EXPECT_TRUE(log.errors().empty());
}

TEST_F(preferences_test, values_survive_a_reopen_in_a_wal_database) {
    {
        engine::preferences store(_file);
        store.set_int("s10", 40);
        store.set_text("rul", "-5");
    }
    engine::log_capture log;
    engine::preferences store(_file);
    EXPECT_FALSE(store.in_memory());
    EXPECT_EQ(store.get_int("s10", 0), 40);
    EXPECT_EQ(store.get_text("rul", ""), "-5");
    EXPECT_TRUE(log.errors().empty());

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(_file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    // The WAL mode is recorded in the file itself, so another connection can see what the store
    // chose.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

/// The page size of the file, read by a connection of its own; 0 if it cannot be read.
int page_size_of(const fs::path& file) {
    sqlite3* db = nullptr;
    int size = 0;
    // The page size stands in the file's header, so this tells how the file was created, whichever
    // program opens it.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &statement, nullptr);
        if (sqlite3_step(statement) == SQLITE_ROW) {
            size = sqlite3_column_int(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return size;
}

TEST_F(preferences_test,
       a_file_of_an_earlier_version_keeps_its_pages_and_a_new_one_gets_small_ones) {
    // What earlier versions made: 4 KB pages, a WAL journal, the same table.
    const fs::path earlier = _file.parent_path() / "earlier.sqlite3";
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(earlier.c_str(), &db), SQLITE_OK);
        for (const char* sql :
             {"PRAGMA page_size=4096", "PRAGMA journal_mode=WAL",
              "CREATE TABLE preferences(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) "
              "WITHOUT ROWID",
              "INSERT INTO preferences VALUES('s20', 31), ('rul', '638501616000000000')"}) {
            ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        }
        sqlite3_close(db);
    }
    engine::log_capture log;
    {
        engine::preferences store(earlier);
        EXPECT_FALSE(store.in_memory());
        EXPECT_EQ(store.get_int("s20", -1), 31);
        EXPECT_EQ(store.get_text("rul", ""), "638501616000000000");
        EXPECT_TRUE(store.set_int("s20", 32));
    }
    EXPECT_TRUE(log.errors().empty());
    // Shows that a save reached the old file itself and not a copy or a memory store.
    EXPECT_EQ(stored_int(earlier, "s20"), 32);
    EXPECT_EQ(page_size_of(earlier), 4096);

    {
        engine::preferences fresh(_file);
        fresh.set_int("s6", 1);
    }
    EXPECT_EQ(stored_int(_file, "s6"), 1);
    // New files get pages of 1024 bytes, while the one above kept its 4096.
    EXPECT_EQ(page_size_of(_file), 1024);
}

TEST_F(preferences_test, the_process_wide_store_opens_on_first_use_at_the_path_set) {
    // Setting the path opens nothing; the file appears at the first call of instance.
    engine::preferences::set_path(_file);
    EXPECT_FALSE(fs::exists(_file));
    engine::preferences::instance().set_int("us", 3);
    EXPECT_TRUE(fs::exists(_file));
    EXPECT_EQ(engine::preferences::instance().path(), _file);

    engine::preferences::close_instance();
    // After a close the next use opens the same path again and finds the saved value.
    EXPECT_EQ(engine::preferences::instance().get_int("us", 0), 3);

    // Setting another path switches the store at its next use.
    engine::preferences::set_path(_folder / "other.sqlite3");
    // The other file has no such key, so the fallback 0 proves that the store switched.
    EXPECT_EQ(engine::preferences::instance().get_int("us", 0), 0);
    EXPECT_TRUE(fs::exists(_folder / "other.sqlite3"));
}

TEST_F(preferences_test, a_file_in_a_folder_not_made_yet_gets_its_folder) {
    // Two levels are absent, so making just the last folder would not be enough.
    const fs::path file = _folder / "new" / "deeper" / "prefs.sqlite3";
    engine::log_capture log;
    {
        engine::preferences store(file);
        EXPECT_FALSE(store.in_memory());
        store.set_int("us", 1);
    }
    EXPECT_EQ(engine::preferences(file).get_int("us", 0), 1);
    EXPECT_TRUE(log.errors().empty());
}

TEST_F(preferences_test, the_default_file_lies_in_the_users_data_folder) {
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied because the pointer from getenv may no longer be valid once setenv changes the
    // variable.
    const std::string saved = old != nullptr ? old : "";
    ::setenv("XDG_DATA_HOME", _folder.c_str(), 1);
    // Read into a variable so that the environment is restored before the check; other tests then
    // see the user's own value.
    const fs::path path = engine::preferences::default_path();
    if (old != nullptr) {
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
    EXPECT_EQ(path, _folder / "memory-game" / "prefs.sqlite3");
}

TEST_F(preferences_test, a_file_that_is_not_a_database_is_set_aside_with_its_journals) {
    const std::string garbage(3000, 'x');
    write_all(_file, "this is not a database\n" + garbage);
    // A journal belongs to its database by name alone. Left behind, it would be taken for the
    // journal of the fresh file.
    write_all(fs::path(_file.string() + "-wal"), "old journal");
    engine::log_capture log;
    {
        engine::preferences store(_file);
        EXPECT_FALSE(store.in_memory());
        EXPECT_EQ(store.get_int("s10", -1), -1);
        EXPECT_TRUE(store.set_int("s10", 8));
    }
    // Must stop the test on an empty list, because the next checks read the first entry.
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_NE(log.errors()[0].find(_file.string()), std::string::npos) << log.errors()[0];
    EXPECT_NE(log.errors()[0].find("moved it to"), std::string::npos) << log.errors()[0];
    const fs::path aside = _file.string() + ".corrupt";
    EXPECT_EQ(read_all(aside), "this is not a database\n" + garbage);
    EXPECT_EQ(read_all(aside.string() + "-wal"), "old journal");

    // The fresh file keeps what is saved from then on; a second bad file takes the next name.
    engine::preferences reopened(_file);
    EXPECT_EQ(reopened.get_int("s10", -1), 8);
    // Opening the replacement file adds no second error.
    EXPECT_EQ(log.errors().size(), 1u);
}

TEST_F(preferences_test, a_database_with_damaged_pages_is_set_aside) {
    {
        engine::preferences store(_file);
        for (int i = 0; i < 400; ++i) {
            store.set_text("key" + std::to_string(i),
                           std::string(100, static_cast<char>('a' + i % 26)));
        }
    }
    // The damage goes to pages that the file itself holds, not to copies in its log.
    ASSERT_TRUE(fold_log_into_file(_file));
    std::string bytes = read_all(_file);
    ASSERT_GT(bytes.size(), 4u * 4096u);
    for (std::size_t i = 4096 * 2; i < 4096 * 3; ++i) {
        bytes[i] = static_cast<char>(i * 7 + 3);
    }
    write_all(_file, bytes);

    engine::log_capture log;
    engine::preferences store(_file);
    EXPECT_FALSE(store.in_memory());
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_NE(log.errors()[0].find("moved it to"), std::string::npos) << log.errors()[0];
    EXPECT_EQ(log.errors()[0].find('\n'), std::string::npos) << "one line: " << log.errors()[0];
    EXPECT_EQ(read_all(_file.string() + ".corrupt"), bytes);
    EXPECT_FALSE(store.has_key("key0"));
}

TEST_F(preferences_test, a_path_that_cannot_be_opened_is_left_alone_and_values_live_in_memory) {
    // A folder where the file should be fails to open for every user, root included.
    fs::create_directories(_file);
    write_all(_file / "keep.txt", "mine");
    engine::log_capture log;
    {
        engine::preferences store(_file);
        EXPECT_TRUE(store.in_memory());
        // A store that lives wholly in memory reports its saves as successful, unlike one whose
        // file refuses a save for a while.
        EXPECT_TRUE(store.set_int("s12", 12));
        EXPECT_EQ(store.get_int("s12", 0), 12);
        EXPECT_TRUE(store.set_text("rul", "0"));
        EXPECT_EQ(store.get_text("rul", ""), "0");
    }
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_NE(log.errors()[0].find("cannot open " + _file.string()), std::string::npos)
        << log.errors()[0];
    EXPECT_NE(log.errors()[0].find("in memory"), std::string::npos) << log.errors()[0];
    // A path that cannot be opened is no proof of damage, so the folder and its content must stay
    // where they are.
    EXPECT_TRUE(fs::is_directory(_file));
    EXPECT_EQ(read_all(_file / "keep.txt"), "mine");
    EXPECT_FALSE(fs::exists(_file.string() + ".corrupt"));
}

TEST_F(preferences_test, a_lock_held_past_the_timeout_leaves_the_file_alone) {
    {
        engine::preferences store(_file);
        store.set_int("s20", 20);
    }
    const std::string before = read_all(_file);
    // Another program holds the database exclusively, as a crashed tool might for a while.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(_file.c_str(), &other), SQLITE_OK);
    // In WAL mode readers get past an ordinary write transaction. The exclusive locking mode shuts
    // them out too, so the store cannot even read the file.
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    engine::log_capture log;
    {
        // The short timeout keeps the test quick; the lock is held for longer than any wait.
        engine::preferences store(_file, std::chrono::milliseconds(50));
        EXPECT_TRUE(store.in_memory());
        // The file holds 20, but it cannot be read, so the caller gets the fallback.
        EXPECT_EQ(store.get_int("s20", 0), 0);
        EXPECT_TRUE(store.set_int("s20", 1));
    }
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_NE(log.errors()[0].find("cannot open"), std::string::npos) << log.errors()[0];
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    EXPECT_FALSE(fs::exists(_file.string() + ".corrupt"));
    engine::preferences store(_file);
    EXPECT_FALSE(store.in_memory());
    // The 1 saved to the memory store was not written over the file's 20 later.
    EXPECT_EQ(store.get_int("s20", 0), 20);
}

TEST_F(preferences_test, a_kill_during_saves_keeps_the_last_committed_value) {
    // Carries the counter from one round to the next, so that each round has to build on what
    // survived the last kill.
    int expected_at_least = 0;
    for (int round = 0; round < 3; ++round) {
        int acknowledged[2];
        ASSERT_EQ(::pipe(acknowledged), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child saves an increasing counter, twice a step, and reports each step once
            // both saves have returned.
            ::close(acknowledged[0]);
            engine::set_log_to_stderr(false);
            engine::preferences store(_file);
            // Continues from the value in the file. The loop has no end of its own: the child runs
            // until it is killed or the pipe fails.
            for (int value = store.get_int("counter", 0) + 1;; ++value) {
                store.set_int("counter", value);
                store.set_text("counter_text", std::to_string(value));
                if (::write(acknowledged[1], &value, sizeof(value)) != sizeof(value)) {
                    ::_exit(1);
                }
            }
        }
        ::close(acknowledged[1]);
        int last = 0;
        int value = 0;
        // Waits for at least 50 steps beyond the last round, so the kill lands amid steady saving.
        // The parent has closed its own write end, so a child that dies early ends the loop
        // instead of blocking it.
        while (last < expected_at_least + 50 && ::read(acknowledged[0], &value, sizeof(value)) ==
                                                    static_cast<ssize_t>(sizeof(value))) {
            last = value;
        }
        ::kill(child, SIGKILL);
        // What the child reported before it died is in the pipe still.
        while (::read(acknowledged[0], &value, sizeof(value)) ==
               static_cast<ssize_t>(sizeof(value))) {
            last = value;
        }
        ::close(acknowledged[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Proves that the child was killed while running and did not leave through its error exit.
        ASSERT_TRUE(WIFSIGNALED(status));
        ASSERT_GT(last, expected_at_least);

        engine::log_capture log;
        engine::preferences store(_file);
        EXPECT_FALSE(store.in_memory());
        EXPECT_TRUE(log.errors().empty());
        const int counter = store.get_int("counter", -1);
        const int text = std::stoi(store.get_text("counter_text", "-1"));
        // The save in flight at the kill may or may not have been committed; nothing earlier
        // is lost.
        EXPECT_GE(counter, last);
        // The child may have saved one step more than it reported. With 57 reported, the file may
        // hold 57 or 58.
        EXPECT_LE(counter, last + 1);
        EXPECT_GE(text, last);
        // The counter is saved before the text in each step, so a kill between the two leaves the
        // text one behind, as 57 beside 58.
        EXPECT_LE(text, counter);
        expected_at_least = counter;
    }
    EXPECT_FALSE(fs::exists(_file.string() + ".corrupt"));
}

TEST_F(preferences_test, a_save_that_the_file_cannot_take_is_kept_and_written_once_it_can) {
    // One way to make saves fail. Calling begin starts the trouble, and the function it returns
    // ends it, so the same checks run for each cause.
    struct cause {
        const char* name;
        std::function<std::function<void()>(const fs::path&)> begin;  // returns its end
    };
    const std::vector<cause> causes = {
        {"another process holds the lock",
         [](const fs::path& file) -> std::function<void()> {
             // Shared because a std::function can be copied; the copies refer to one holder, and
             // the lock lasts until the returned function runs.
             auto holder = std::make_shared<lock_holder>(file);
             EXPECT_TRUE(holder->holding());
             return [holder] { holder->release(); };
         }},
        {"the disk is full",
         [](const fs::path&) -> std::function<void()> {
             // The limit lasts as long as the object, so dropping the pointer lifts it. The lambda
             // is mutable because reset changes its captured copy.
             auto full = std::make_shared<engine::testing::write_limit>(0);
             return [full]() mutable { full.reset(); };
         }},
    };
    for (const cause& c : causes) {
        const fs::path file = _folder / (std::string(c.name) + ".sqlite3");
        engine::log_capture log;
        engine::preferences store(file);
        // This save must succeed, so that the file holds a known old value before the trouble
        // starts.
        ASSERT_TRUE(store.set_int("s10", 10)) << c.name;

        std::function<void()> end = c.begin(file);
        // False says that the file did not take the value, not that the value is lost: the reads
        // below return it.
        EXPECT_FALSE(store.set_int("s10", 20)) << c.name;
        EXPECT_FALSE(store.set_text("rul", "42")) << c.name;
        // The session goes on with the values it saved, not with the file's.
        EXPECT_EQ(store.get_int("s10", -1), 20) << c.name;
        EXPECT_EQ(store.get_text("rul", ""), "42") << c.name;
        EXPECT_EQ(log.errors().size(), 1u) << c.name << ": one line, not one a save";
        end();
        // Ending the trouble writes nothing by itself; the file keeps 10 until the store is used
        // again.
        EXPECT_EQ(stored_int(file, "s10"), 10) << c.name;

        // The next save writes what was kept too.
        EXPECT_TRUE(store.set_int("s12", 12)) << c.name;
        EXPECT_EQ(stored_int(file, "s10"), 20) << c.name;
        EXPECT_EQ(stored_int(file, "s12"), 12) << c.name;
        EXPECT_EQ(store.get_text("rul", ""), "42") << c.name;
        EXPECT_EQ(store.unsaved_count(), 0u);
    }
}

TEST_F(preferences_test, a_change_kept_in_memory_is_written_when_the_store_closes) {
    {
        engine::log_capture log;
        engine::preferences store(_file);
        store.set_int("s20", 1);
        lock_holder holder(_file);
        ASSERT_TRUE(holder.holding());
        EXPECT_FALSE(store.set_int("s20", 25));
        // Even deleting a key that does not exist counts as a change to be written, so it fails
        // here and is kept.
        EXPECT_FALSE(store.delete_key("us"));
        EXPECT_FALSE(store.retry_saves());
        // One entry for each of the two keys, the new value of s20 and the deletion of us.
        EXPECT_EQ(store.unsaved_count(), 2u);
        // The lock must go before the scope ends, because closing the store is what writes the two
        // changes.
        holder.release();
    }
    EXPECT_EQ(stored_int(_file, "s20"), 25);
    EXPECT_FALSE(engine::preferences(_file).has_key("us"));
}

TEST_F(preferences_test, what_the_integrity_check_finds_is_told_in_one_line) {
    {
        engine::preferences store(_file);
        for (int i = 0; i < 400; ++i) {
            store.set_text("key" + std::to_string(i),
                           std::string(100, static_cast<char>('a' + i % 26)));
        }
    }
    ASSERT_TRUE(fold_log_into_file(_file));
    // Two bytes of a leaf page's header: its pages still read, and the check lists findings on
    // lines of their own.
    std::string bytes = read_all(_file);
    ASSERT_GT(bytes.size(), 3u * 4096u);
    bytes[4096 * 2 + 5] = static_cast<char>(0x77);
    bytes[4096 * 2 + 6] = static_cast<char>(0x77);
    write_all(_file, bytes);

    engine::log_capture log;
    engine::preferences store(_file);
    ASSERT_EQ(log.errors().size(), 1u);
    const std::string line = log.errors()[0];
    EXPECT_NE(line.find("(integrity check: *** in database main ***; "), std::string::npos) << line;
    EXPECT_NE(line.find("moved it to " + _file.string() + ".corrupt and started a new one"),
              std::string::npos)
        << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
}

TEST_F(preferences_test, reads_on_later_frames_write_what_was_kept) {
    engine::log_capture log;
    engine::preferences store(_file);
    ASSERT_TRUE(store.set_int("s6", 0));
    {
        lock_holder holder(_file);
        ASSERT_TRUE(holder.holding());
        // The failed save leaves one change waiting in memory for the reads below to push out.
        EXPECT_FALSE(store.set_int("s10", 30));
        // While the lock is held, the menu's reads every frame keep trying without waiting.
        for (int frame = 0; frame < 200; ++frame) {
            // Each read must return the kept value, though the file has no s10 yet.
            EXPECT_EQ(store.get_int("s10", -1), 30);
        }
        EXPECT_EQ(store.unsaved_count(), 1u);
    }
    // Reading an unrelated key is enough to make the store try again. The limit of 60 rounds makes
    // the test fail instead of hanging if the change is not written.
    for (int frame = 0; frame < 60 && store.unsaved_count() > 0; ++frame) {
        store.get_int("us", 0);
    }
    EXPECT_EQ(store.unsaved_count(), 0u);
    EXPECT_EQ(stored_int(_file, "s10"), 30);
    // The success is told once, not once for each of the reads.
    EXPECT_EQ(log.infos(),
              std::vector<std::string>{"preferences: the changes kept in memory are saved"});
}

TEST_F(preferences_test, a_write_lock_held_as_the_store_opens_restores_the_values_and_saves_later) {
    {
        engine::preferences store(_file);
        store.set_text("img_inptgame_reskin1", "/art/background.png");
    }
    // A file in the rollback-journal mode (the sqlite3 shell's own), whose write lock another
    // process holds past the store's wait as it opens.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(_file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    engine::log_capture log;
    lock_holder holder(_file);
    ASSERT_TRUE(holder.holding());
    engine::preferences store(_file, std::chrono::milliseconds(50));
    EXPECT_FALSE(store.in_memory());
    EXPECT_EQ(store.get_text("img_inptgame_reskin1", ""), "/art/background.png");
    EXPECT_FALSE(store.set_int("s6", 6));
    EXPECT_EQ(store.get_int("s6", 0), 6);
    EXPECT_EQ(stored_int(_file, "s6"), -1);

    holder.release();
    EXPECT_TRUE(store.set_int("s12", 12));
    EXPECT_EQ(stored_int(_file, "s6"), 6) << "the change kept in memory is written too";
    EXPECT_EQ(stored_int(_file, "s12"), 12);
    EXPECT_EQ(store.get_text("img_inptgame_reskin1", ""), "/art/background.png");
    EXPECT_EQ(log.errors().size(), 1u) << "one line when saving starts to fail";
}

TEST_F(preferences_test, a_read_only_file_shows_its_values_and_says_once_that_it_cannot_save) {
    const fs::path media = _folder / "media";
    fs::create_directories(media);
    engine::testing::small_tmpfs disk(media, 1 << 20);
    if (!disk.mounted()) {
        GTEST_SKIP() << "mounting a small tmpfs needs root (the mount capability)";
    }
    const fs::path file = media / "prefs.sqlite3";
    {
        engine::preferences store(file);
        store.set_text("clr_pckrgame_reskin2", "#f441c4");
    }
    ASSERT_TRUE(disk.make_read_only());
    engine::log_capture log;
    {
        engine::preferences store(file);
        EXPECT_FALSE(store.in_memory());
        EXPECT_TRUE(store.read_only());
        EXPECT_EQ(store.get_text("clr_pckrgame_reskin2", ""), "#f441c4");
        EXPECT_FALSE(store.set_text("clr_pckrgame_reskin3", "#EEE121"));
        EXPECT_FALSE(store.set_text("clr_pckrgame_reskin4", "#A2C82B"));
        EXPECT_EQ(store.get_text("clr_pckrgame_reskin3", ""), "#EEE121");
        ASSERT_EQ(log.errors().size(), 1u);
        EXPECT_NE(log.errors()[0].find("cannot save"), std::string::npos) << log.errors()[0];
    }
}

TEST_F(preferences_test, saves_and_reads_during_play_take_nothing_from_the_heap) {
    // The pool is SQLite's allocator from SQLite's start on; no store is open here.
    sqlite3_shutdown();
    ASSERT_TRUE(engine::use_pooled_sqlite_memory());
    engine::preferences store(_file);
    // As a game plays: a score and a counter saved, the menu reading them. The first run
    // also meets a checkpoint (every 100 saves), which the second meets again.
    const auto play = [&store](int saves) {
        for (int i = 0; i < saves; i += 2) {
            store.set_int("s20", i);
            store.set_int("us", i + 1);
            EXPECT_EQ(store.get_int("s20", -1), i);
            EXPECT_TRUE(store.has_key("us"));
        }
    };
    play(110);
    const std::size_t blocks = engine::sqlite_heap_blocks();
    play(110);
    EXPECT_EQ(engine::sqlite_heap_blocks(), blocks);
}

namespace {

/// True when `log` starts with a WAL header (its magic number), which is what makes SQLite read
/// frames from it.
bool log_has_a_header(const fs::path& log) {
    const std::string bytes = read_all(log).substr(0, 4);
    return bytes == std::string("\x37\x7f\x06\x82") || bytes == std::string("\x37\x7f\x06\x83");
}

}  // namespace

TEST_F(preferences_test, the_log_never_outgrows_its_room_and_a_close_empties_it) {
    // Past a checkpoint (every 100 saves) in each: sessions of many saves, where the save after
    // it starts the log over, and sessions of one.
    struct sessions {
        int count;
        int saves_each;
    };
    for (const sessions& run : {sessions{4, 40}, sessions{140, 1}}) {
        const fs::path file = _folder / (std::to_string(run.saves_each) + ".sqlite3");
        const fs::path log = file.string() + "-wal";
        std::uintmax_t room = 0;
        {
            engine::preferences store(file);
            store.set_int("s20", 0);
            ASSERT_TRUE(fs::exists(log));
            room = fs::file_size(log);
        }
        EXPECT_GE(room, 100u * 1024u);
        int value = 0;
        for (int session = 0; session < run.count; ++session) {
            {
                engine::preferences store(file);
                ASSERT_EQ(store.get_int("s20", -1), value) << run.saves_each << ", " << session;
                for (int i = 0; i < run.saves_each; ++i) {
                    EXPECT_TRUE(store.set_int("s20", ++value));
                }
                EXPECT_EQ(stored_int(file, "s20"), value);
                EXPECT_LE(fs::file_size(log), room) << run.saves_each << " a session";
                EXPECT_TRUE(log_has_a_header(log));
            }
            EXPECT_FALSE(log_has_a_header(log)) << run.saves_each << ", " << session;
            EXPECT_LE(fs::file_size(log), room) << run.saves_each << " a session";
        }
    }
}

namespace {

/// Saves `count` scores, "s0" = 0, "s1" = 1000, … into the store at `file`.
void save_scores(engine::preferences& store, int count) {
    for (int i = 0; i < count; ++i) {
        store.set_int("s" + std::to_string(i), i * 1000);
    }
}

/// How many of the scores `save_scores` saved a store opened at `file` reads back.
int scores_read(const fs::path& file, int count) {
    engine::preferences store(file);
    int found = 0;
    for (int i = 0; i < count; ++i) {
        found += store.get_int("s" + std::to_string(i), -1) == i * 1000 ? 1 : 0;
    }
    return found;
}

/// Saves `count` scores at `file` in a child process that ends without closing the store, as
/// a killed game does, so they live in the log; then removes the log's index (-shm), as a copy
/// of the file and its log alone has none.
void leave_scores_in_the_log(const fs::path& file, int count) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        engine::set_log_to_stderr(false);
        engine::preferences store(file);
        save_scores(store, count);
        ::_exit(store.in_memory() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_GT(fs::file_size(file.string() + "-wal"), 0u);
    fs::remove(file.string() + "-shm");
}

}  // namespace

TEST_F(preferences_test, after_a_clean_close_the_file_alone_holds_every_score) {
    // 150 saves: past one fold of the log (every 100), and 50 more that only the close folds.
    constexpr int count = 150;
    {
        engine::preferences store(_file);
        save_scores(store, count);
    }
    // The file copied elsewhere without its log, with its log cut to a quarter, and the file in
    // place with its log removed.
    enum class log_fate { not_copied, cut_to_a_quarter, removed };
    const fs::path log = _file.string() + "-wal";
    for (const log_fate fate :
         {log_fate::not_copied, log_fate::cut_to_a_quarter, log_fate::removed}) {
        SCOPED_TRACE(static_cast<int>(fate));
        fs::path file = _file;
        if (fate != log_fate::removed) {
            const fs::path elsewhere =
                _folder / ("elsewhere" + std::to_string(static_cast<int>(fate)));
            fs::create_directories(elsewhere);
            file = elsewhere / "prefs.sqlite3";
            fs::copy_file(_file, file);
        }
        if (fate == log_fate::cut_to_a_quarter && fs::exists(log)) {
            fs::copy_file(log, file.string() + "-wal");
            fs::resize_file(file.string() + "-wal", fs::file_size(log) / 4);
        }
        if (fate == log_fate::removed) {
            fs::remove(log);
            fs::remove(_file.string() + "-shm");
        }
        EXPECT_EQ(stored_int(file, "s149"), 149000);
        engine::log_capture log_lines;
        EXPECT_EQ(scores_read(file, count), count);
        EXPECT_TRUE(log_lines.errors().empty());
    }
}

TEST_F(preferences_test, a_store_whose_folder_is_read_only_reads_what_its_log_holds) {
    // A log with the last saves and no -shm index beside it, which the folder cannot take: on
    // read-only media (a tmpfs remounted read-only, which binds root too) and in a folder of
    // mode 0555 (read as a user other than root, whom the mode does not bind).
    constexpr int count = 40;
    int cases_run = 0;
    {
        SCOPED_TRACE("read-only media");
        const fs::path media = _folder / "media";
        fs::create_directories(media);
        engine::testing::small_tmpfs disk(media, 4 << 20);
        if (disk.mounted()) {
            const fs::path file = media / "prefs.sqlite3";
            leave_scores_in_the_log(file, count);
            ASSERT_TRUE(disk.make_read_only());
            engine::log_capture log;
            engine::preferences store(file);
            EXPECT_TRUE(store.read_only());
            EXPECT_FALSE(store.in_memory());
            EXPECT_EQ(scores_read(file, count), count);
            EXPECT_TRUE(log.errors().empty()) << log.errors()[0];
            ++cases_run;
        }
    }
    {
        SCOPED_TRACE("read-only folder");
        const fs::path folder = _folder / "read_only";
        const fs::path scratch = _folder / "scratch";
        fs::create_directories(folder);
        fs::create_directories(scratch);
        const fs::path file = folder / "prefs.sqlite3";
        leave_scores_in_the_log(file, count);
        fs::permissions(_folder,
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
        fs::permissions(scratch, fs::perms::all);
        for (const fs::path& written : {file, fs::path(file.string() + "-wal")}) {
            fs::permissions(written, fs::perms::owner_read | fs::perms::owner_write |
                                         fs::perms::group_read | fs::perms::others_read);
        }
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Root reads as "nobody", whom the folder's mode binds; the copy goes to a folder
            // that user may write.
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
                ::_exit(77);
            }
            ::setenv("TMPDIR", scratch.c_str(), 1);
            engine::set_log_to_stderr(false);
            engine::preferences store(file);
            const bool as_expected = store.read_only() && !store.in_memory() &&
                                     scores_read(file, count) == count &&
                                     !fs::exists(file.string() + "-shm");
            // The copy read is gone again.
            const bool copy_removed = fs::is_empty(scratch);
            ::_exit(as_expected && copy_removed ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        fs::permissions(folder, fs::perms::owner_all);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) != 77) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            ++cases_run;
        }
    }
    if (cases_run == 0) {
        GTEST_SKIP() << "neither a read-only mount nor a user other than root is available";
    }
}

TEST_F(preferences_test, a_kill_during_sessions_loses_no_saved_score) {
    // Sessions of a few saves each, opened and closed over and over, so that the kills land in
    // openings, saves and the folds of closes alike.
    int expected_at_least = 0;
    for (int round = 0; round < 20; ++round) {
        int acknowledged[2];
        ASSERT_EQ(::pipe(acknowledged), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(acknowledged[0]);
            engine::set_log_to_stderr(false);
            for (;;) {
                engine::preferences store(_file);
                for (int i = 0, value = store.get_int("counter", 0) + 1; i < 3; ++i, ++value) {
                    store.set_int("counter", value);
                    if (::write(acknowledged[1], &value, sizeof(value)) != sizeof(value)) {
                        ::_exit(1);
                    }
                }
            }
        }
        ::close(acknowledged[1]);
        int last = 0;
        int value = 0;
        // A different moment each round: after 10 to 29 acknowledged saves.
        while (last < expected_at_least + 10 + round &&
               ::read(acknowledged[0], &value, sizeof(value)) ==
                   static_cast<ssize_t>(sizeof(value))) {
            last = value;
        }
        ::usleep(static_cast<useconds_t>(round * 150));
        ::kill(child, SIGKILL);
        while (::read(acknowledged[0], &value, sizeof(value)) ==
               static_cast<ssize_t>(sizeof(value))) {
            last = value;
        }
        ::close(acknowledged[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        engine::log_capture log;
        const int counter = stored_int(_file, "counter");
        EXPECT_GE(counter, last) << "round " << round;
        EXPECT_LE(counter, last + 1) << "round " << round;
        engine::preferences store(_file);
        EXPECT_FALSE(store.in_memory());
        EXPECT_EQ(store.get_int("counter", -1), counter);
        EXPECT_TRUE(log.errors().empty()) << log.errors()[0];
        expected_at_least = counter;
    }
    EXPECT_FALSE(fs::exists(_file.string() + ".corrupt"));
}
