/*
 * Exercises reading files, staging writes in a transaction and replacing a file's content, against
 * a real temporary folder. The tests lay out files, act through the engine and often compare a
 * snapshot of the whole tree, so a stray temporary or folder shows up as well as a wrong byte.
 * Hard links reveal whether an old file was rewritten in place. Failures that are hard to bring
 * about are simulated: a write limit stands for a full disk, and a system call filter in a forked
 * child makes syncs fail.
 */
#include "engine/io/file_io.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>

#include "engine/testing/small_disk.hpp"
#include "engine/testing/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;

// A file that can't be opened reads as an empty string, without an error.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Truncates an existing file in place, so its other hard links change too. The temporary stream is
// closed, and its bytes written, by the end of the statement.
void write_text(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

/// Every entry below `folder` (links shown as links), for before-and-after comparisons.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        // Links are tested first because is_regular_file follows them and would show the target's
        // content. The iterator doesn't descend into linked folders by default.
        entries[name] = entry.is_symlink()        ? "-> " + fs::read_symlink(entry.path()).string()
                        : entry.is_regular_file() ? read_text(entry.path())
                                                  : std::string("<dir>");
    }
    return entries;
}

// Borrows the characters: a temporary string lasts just until the end of the calling expression.
std::span<const unsigned char> bytes_of(std::string_view text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

#if defined(__x86_64__)
constexpr std::uint32_t filter_arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t filter_arch = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t filter_arch = 0;  // no filter here: the tests that need one skip
#endif

/// Makes the system calls `calls` of this process fail with `failure` from now on.
bool make_calls_fail(const std::vector<long>& calls, int failure) {
    if (filter_arch == 0) {
        return false;
    }
    // Call numbers differ between architectures, so that is compared first: a match skips one
    // instruction, the early allow, and a mismatch falls into it. The call number loaded next
    // stays in the accumulator for the comparisons added below.
    std::vector<sock_filter> program = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, filter_arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    // Each call adds a pair: a match falls through to the return with the error, anything else
    // skips that return and reaches the next pair. Two calls give 4 + 2 * 2 + 1 = 9 instructions,
    // counting the final allow.
    for (const long call : calls) {
        program.push_back(
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call), 0, 1));
        program.push_back(
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(failure)));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    // An unprivileged process may install a filter only after setting no_new_privs, hence the
    // order. The filter can't be taken off again, so this belongs in a process that is about to
    // end.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

/// Runs `body` in a child process whose system calls `calls` fail with `failure`: what it
/// returned, or nullopt when this machine cannot filter system calls.
std::optional<bool> run_with_failing_calls(const std::vector<long>& calls, int failure,
                                           const std::function<bool()>& body) {
    // Kept apart from 0 and 1, which carry the result of body.
    constexpr int no_filter = 77;
    // The child works on a copy of memory: what body assigns to captured variables is lost to the
    // parent, which sees the exit status and any files written. _exit skips the test program's
    // exit handlers.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(!make_calls_fail(calls, failure) ? no_filter : body() ? 0 : 1);
    }
    int status = 0;
    // Trouble with the child itself is recorded as a failure and gives false, not nullopt, since
    // the caller takes nullopt as a reason to skip.
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        ADD_FAILURE() << "can't run the child: " << std::strerror(errno);
        return false;
    }
    if (!WIFEXITED(status)) {
        ADD_FAILURE() << "the child died of signal " << WTERMSIG(status);
        return false;
    }
    if (WEXITSTATUS(status) == no_filter) {
        return std::nullopt;
    }
    return WEXITSTATUS(status) == 0;
}

class file_io_test : public ::testing::Test {
  protected:
    engine::testing::temp_folder folder{"file_io_test"};
    fs::path root = folder.path();
};

}  // namespace

TEST_F(file_io_test, only_regular_files_are_read_and_never_waited_on) {
    // Nobody opens the other end, so a plain blocking open for reading would hang here instead of
    // failing.
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0644), 0);
    // /dev/zero has no end, so reading until one would not finish. The expected error describes
    // the link's target, not the link.
    fs::create_symlink("/dev/zero", root / "zero.json");
    fs::create_directory(root / "folder");
    struct refused {
        fs::path path;
        std::string error;
    };
    const refused cases[] = {
        {root / "fifo", "it is a FIFO, not a regular file"},
        {root / "zero.json", "it is a device, not a regular file"},
        {root / "folder", "it is a folder"},
        {root / "missing", "No such file or directory"},
    };
    for (const refused& c : cases) {
        std::string error;
        EXPECT_FALSE(engine::read_file_bytes(c.path, error)) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
    // A link to a regular file is read as the file.
    write_text(root / "real.txt", "real");
    fs::create_symlink(root / "real.txt", root / "link.txt");
    std::string error;
    const auto read = engine::read_file_bytes(root / "link.txt", error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(std::string(read->begin(), read->end()), "real");
}

TEST_F(file_io_test, a_file_over_the_size_limit_is_refused) {
    write_text(root / "big.json", std::string(101, ' '));
    std::string error;
    // The limit is inclusive: 101 bytes are refused at a limit of 100 and read at 101.
    EXPECT_FALSE(engine::read_file_bytes(root / "big.json", error, 100));
    EXPECT_EQ(error, "it is larger than the limit of 100 bytes");
    EXPECT_TRUE(engine::read_file_bytes(root / "big.json", error, 101));
}

TEST_F(file_io_test, a_transaction_moves_every_file_in_place_only_at_commit) {
    write_text(root / "data" / "old.png", "old picture");
    write_text(root / "data" / "gone.png", "to be removed");
    // A second name for the old file: a file replaced in place would change it too.
    fs::create_hard_link(root / "data" / "old.png", root / "kept_copy.png");
    {
        engine::file_transaction files(root / "data");
        std::string error;
        ASSERT_TRUE(files.stage_bytes(std::vector<std::string>{"old.png"}, bytes_of("new"), error))
            << error;
        ASSERT_TRUE(files.stage_bytes(std::vector<std::string>{"new", "deep", "a.png"},
                                      bytes_of("a"), error))
            << error;
        files.remove_on_commit({"gone.png"});
        // Nothing has changed yet but the temporaries and the new folders.
        EXPECT_EQ(read_text(root / "data" / "old.png"), "old picture");
        EXPECT_TRUE(fs::exists(root / "data" / "gone.png"));
        ASSERT_TRUE(files.commit(error)) << error;
    }
    // gone.png is removed, the missing folders are made and no temporary is left over.
    EXPECT_EQ(
        snapshot(root / "data"),
        (std::map<std::string, std::string>{
            {"new", "<dir>"}, {"new/deep", "<dir>"}, {"new/deep/a.png", "a"}, {"old.png", "new"}}));
    EXPECT_EQ(read_text(root / "kept_copy.png"), "old picture");
}

TEST_F(file_io_test, a_transaction_that_is_not_committed_leaves_the_folder_as_it_was) {
    write_text(root / "data" / "old.png", "old picture");
    const auto before = snapshot(root);
    {
        engine::file_transaction files(root / "data");
        std::string error;
        ASSERT_TRUE(files.stage_bytes(std::vector<std::string>{"old.png"}, bytes_of("new"), error));
        ASSERT_TRUE(
            files.stage_bytes(std::vector<std::string>{"made", "b.png"}, bytes_of("b"), error));
        // The same name is staged and marked for removal; without a commit neither may happen, and
        // the new folder has to go too.
        files.remove_on_commit({"old.png"});
    }
    EXPECT_EQ(snapshot(root), before);
}

TEST_F(file_io_test, a_write_that_fails_as_on_a_full_disk_leaves_nothing_behind) {
    write_text(root / "data" / "old.png", "old picture");
    const auto before = snapshot(root);
    engine::file_transaction files(root / "data");
    std::string error;
    // Staged before the limit applies, so the rollback also has a finished temporary to remove,
    // not just what the failed write left.
    ASSERT_TRUE(files.stage_bytes(std::vector<std::string>{"small.png"}, bytes_of("fits"), error));
    {
        // Lasts for this block, so the rollback runs without it. 1000 bytes don't fit in 64, and
        // the error must carry the system's reason after the name of the target.
        const engine::testing::write_limit full_disk(64);
        EXPECT_FALSE(files.stage_bytes(std::vector<std::string>{"folder", "old.png"},
                                       bytes_of(std::string(1000, 'x')), error));
    }
    EXPECT_NE(error.find("can't write " + (root / "data" / "folder" / "old.png").string() +
                         ": File too large"),
              std::string::npos)
        << error;
    files.rollback();
    EXPECT_EQ(snapshot(root), before);
}

TEST_F(file_io_test, a_transaction_never_writes_or_removes_through_a_link) {
    write_text(root / "outside" / "victim.png", "outside");
    write_text(root / "outside" / "card.png", "outside card");
    fs::create_directories(root / "data");
    fs::create_symlink(root / "outside" / "victim.png", root / "data" / "victim.png");
    fs::create_symlink(root / "outside" / "nothing_yet.png", root / "data" / "dangling.png");
    fs::create_directory_symlink(root / "outside", root / "data" / "linked");
    const auto before = snapshot(root);

    engine::file_transaction files(root / "data");
    struct refused {
        std::vector<std::string> target;
        std::string problem;
    };
    // Three kinds of link: to an existing file, to a missing one, and to a folder in the middle of
    // a path. For the last, the link is named, not the file beyond it.
    const std::vector<refused> cases = {
        {{"victim.png"}, (root / "data" / "victim.png").string() + " is a symbolic link"},
        {{"dangling.png"}, (root / "data" / "dangling.png").string() + " is a symbolic link"},
        {{"linked", "card.png"}, (root / "data" / "linked").string() + " is a symbolic link"},
    };
    for (const refused& c : cases) {
        EXPECT_EQ(files.file_problem(c.target), c.problem);
        std::string error;
        EXPECT_FALSE(files.stage_bytes(c.target, bytes_of("written"), error));
        EXPECT_NE(error.find(c.problem), std::string::npos) << error;
    }
    std::string error;
    // A removal through a linked folder is passed over without failing the commit, and
    // outside/card.png stays.
    files.remove_on_commit({"linked", "card.png"});
    EXPECT_TRUE(files.commit(error)) << error;
    EXPECT_EQ(snapshot(root), before);
    EXPECT_FALSE(fs::exists(root / "outside" / "nothing_yet.png"));
}

TEST_F(file_io_test, a_file_in_the_way_of_a_folder_or_a_folder_in_the_way_of_a_file_is_named) {
    write_text(root / "data" / "score.png", "a file");
    fs::create_directories(root / "data" / "cards");
    engine::file_transaction files(root / "data");
    EXPECT_EQ(files.folder_problem(std::vector<std::string>{"score.png"}),
              (root / "data" / "score.png").string() + " is a file, not a folder");
    // The part of the path that is in the way is named, not the whole target.
    EXPECT_EQ(files.file_problem(std::vector<std::string>{"score.png", "x.png"}),
              (root / "data" / "score.png").string() + " is a file, not a folder");
    EXPECT_EQ(files.file_problem(std::vector<std::string>{"cards"}),
              (root / "data" / "cards").string() + " is a folder");
    // Missing folders are no problem, as staging makes them, and an existing regular file may be
    // replaced.
    EXPECT_EQ(files.file_problem(std::vector<std::string>{"new", "deeper", "x.png"}), "");
    EXPECT_EQ(files.file_problem(std::vector<std::string>{"score.png"}), "");
}

TEST_F(file_io_test, replacing_a_files_content_never_truncates_the_old_file) {
    write_text(root / "config.json", "old");
    // Both names share one inode, so truncating config.json would empty the second name too.
    fs::create_hard_link(root / "config.json", root / "second_name.json");
    std::string error;
    ASSERT_TRUE(engine::replace_file_contents(root / "config.json", "new", error)) << error;
    EXPECT_EQ(read_text(root / "config.json"), "new");
    EXPECT_EQ(read_text(root / "second_name.json"), "old");
    {
        // One byte is too little for the five of "newer", so the write fails and the content must
        // stay "new".
        const engine::testing::write_limit full_disk(1);
        EXPECT_FALSE(engine::replace_file_contents(root / "config.json", "newer", error));
    }
    EXPECT_EQ(read_text(root / "config.json"), "new");
    EXPECT_EQ(snapshot(root).size(), 2u) << "no temporary is left";
}

TEST_F(file_io_test, a_commit_syncs_each_file_on_its_own_before_any_is_in_place) {
    // More files than a few, so that no shortcut for many files (a sync of the whole file
    // system, which waits for every other process's data too) can hide.
    constexpr int files = 12;
    const fs::path data = root / "data";
    // Cards 0, 3, 6 and 9 exist beforehand, so the first commit both replaces files and adds eight
    // new ones.
    for (int i = 0; i < files; i += 3) {
        write_text(data / fmt::format("card_{}.png", i), "old card");
    }
    struct sync_case {
        const char* what;
        std::vector<long> failing_calls;
        int failure;
        bool committed;
    };
    // In the first case a commit that depended on syncfs succeeding would fail; in the second no
    // file can be synced, so nothing may be put in place. The second starts from the twelve new
    // cards left by the first.
    const sync_case cases[] = {
        {"syncs of the whole file system refused", {SYS_sync, SYS_syncfs}, EPERM, true},
        {"file syncs failing as on a broken disk", {SYS_fsync, SYS_fdatasync}, EIO, false},
    };
    for (const sync_case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = snapshot(data);
        // Lies outside data so the snapshots don't see it. It carries the error text out of the
        // child, whose memory the parent can't read.
        const fs::path error_file = root / "error.txt";
        const std::optional<bool> committed =
            run_with_failing_calls(c.failing_calls, c.failure, [&] {
                // Destroyed when the lambda returns, before _exit, so its cleanup still runs in
                // the child.
                engine::file_transaction transaction(data);
                std::string error;
                for (int i = 0; i < files; ++i) {
                    if (!transaction.stage_bytes(
                            std::vector<std::string>{fmt::format("card_{}.png", i)},
                            bytes_of(fmt::format("new card {}", i)), error)) {
                        return false;
                    }
                }
                const bool ok = transaction.commit(error);
                std::ofstream(error_file) << error;
                return ok;
            });
        if (!committed) {
            GTEST_SKIP() << "system calls cannot be filtered here";
        }
        EXPECT_EQ(*committed, c.committed);
        if (c.committed) {
            for (int i = 0; i < files; ++i) {
                EXPECT_EQ(read_text(data / fmt::format("card_{}.png", i)),
                          fmt::format("new card {}", i));
            }
        } else {
            // card_0.png was staged first, and its sync is the one the error must name.
            EXPECT_EQ(read_text(error_file),
                      "can't sync " + (data / "card_0.png").string() + ": Input/output error");
            EXPECT_EQ(snapshot(data), before) << "a failed sync leaves the folder as it was";
        }
    }
}
