// A folder replaced whole: staged apart, swapped in by a transaction, and what a killed
// replacement left swept.
#include "engine/io/folder_swap.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>

#include "engine/io/file_io.hpp"
#include "engine/testing/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;

// Missing parent folders are made first, so one call can lay out a whole staging folder with its
// file.
void write_text(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

/// Every entry below `folder` with its content ("<dir>" for folders, "-> TARGET" for links).
std::map<std::string, std::string> tree(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::end(it); ++it) {
        const std::string name = fs::relative(it->path(), folder).string();
        // Links are recognised first, since is_directory follows them and would show a linked
        // folder as a plain one.
        if (it->is_symlink()) {
            entries[name] = "-> " + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            entries[name] = "<dir>";
        } else {
            entries[name] = read_text(it->path());
        }
    }
    return entries;
}

/// The id of a process that has ended (and been reaped), for leftovers of a killed run.
long dead_pid() {
    // Until it is reaped, an ended process still answers to its id, so returning before waitpid
    // would give an id that looks alive.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return static_cast<long>(child);
}

// Starts each test with a set of two files in cards and an open descriptor for the parent folder,
// against which the engine calls look up names. Staged and old sets are siblings of cards there,
// so they can change places by renames within one folder.
class folder_swap : public ::testing::Test {
  protected:
    void SetUp() override {
        folder.emplace("folder_swap");
        root = folder->path();
        write_text(root / "cards" / "a.png", "old a");
        write_text(root / "cards" / "b.png", "old b");
        parent = engine::unique_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(parent);
    }

    // Declared first and so destroyed last, after the descriptor that refers to it.
    std::optional<engine::testing::temp_folder> folder;
    fs::path root;
    engine::unique_fd parent;
};

}  // namespace

TEST_F(folder_swap, a_staged_folder_takes_the_old_ones_place_whole_at_commit_and_nothing_stays) {
    std::string error;
    {
        engine::file_transaction files(root);
        // Declared after the transaction, so it is destroyed first, while files still exists.
        std::optional<engine::staged_folder> staged =
            engine::staged_folder::create(parent.get(), "cards", error);
        ASSERT_TRUE(staged) << error;
        EXPECT_TRUE(staged->name().starts_with(".cards.")) << staged->name();
        // The staged folder is addressed by its name below root, like any other target. The length
        // 5 leaves out the literal's closing NUL.
        ASSERT_TRUE(files.stage_bytes(std::vector<std::string>{staged->name(), "c.png"},
                                      std::span(reinterpret_cast<const unsigned char*>("new c"), 5),
                                      error))
            << error;
        files.swap_folder_on_commit({staged->name()}, {"cards"});
        // Until the commit the old set is all there is to see.
        EXPECT_EQ(tree(root / "cards"),
                  (std::map<std::string, std::string>{{"a.png", "old a"}, {"b.png", "old b"}}));
        ASSERT_TRUE(files.commit(error)) << error;
    }
    // The swap is no merge: a.png and b.png are gone with the old set, and neither the staging
    // folder nor an old set put aside remains.
    EXPECT_EQ(tree(root),
              (std::map<std::string, std::string>{{"cards", "<dir>"}, {"cards/c.png", "new c"}}));

    // A folder that is not there yet is simply put in place.
    fs::remove_all(root / "cards");
    {
        engine::file_transaction files(root);
        std::optional<engine::staged_folder> staged =
            engine::staged_folder::create(parent.get(), "cards", error);
        ASSERT_TRUE(staged) << error;
        // Written directly, not through the transaction: the swap moves the folder with whatever
        // it holds by then.
        write_text(root / staged->name() / "d.png", "new d");
        files.swap_folder_on_commit({staged->name()}, {"cards"});
        ASSERT_TRUE(files.commit(error)) << error;
    }
    EXPECT_EQ(tree(root),
              (std::map<std::string, std::string>{{"cards", "<dir>"}, {"cards/d.png", "new d"}}));
}

TEST_F(folder_swap, a_replacement_that_is_not_committed_leaves_the_old_folder_alone) {
    const auto before = tree(root);
    std::string error;
    {
        engine::file_transaction files(root);
        std::optional<engine::staged_folder> staged =
            engine::staged_folder::create(parent.get(), "cards", error);
        ASSERT_TRUE(staged) << error;
        ASSERT_TRUE(files.stage_bytes(std::vector<std::string>{staged->name(), "sub", "c.png"},
                                      std::span(reinterpret_cast<const unsigned char*>("c"), 1),
                                      error));
        // Asked for but not committed, so the end of the block must drop the staged set with its
        // subfolder.
        files.swap_folder_on_commit({staged->name()}, {"cards"});
    }
    EXPECT_EQ(tree(root), before);
}

TEST_F(folder_swap, a_sweep_removes_only_what_runs_that_ended_left) {
    const long dead = dead_pid();
    const long live = static_cast<long>(::getpid());
    // Builds .STEM.PID-N.KIND: stem cards, process 4321, number 0 and kind set give
    // .cards.4321-0.set. The number keeps the names in this test distinct.
    const auto name = [](const char* stem, long pid, int n, const char* kind) {
        return std::string(".") + stem + "." + std::to_string(pid) + "-" + std::to_string(n) + "." +
               kind;
    };
    // Left by a killed run: a staging folder, an old set put aside, temporaries in the set.
    write_text(root / name("cards", dead, 0, "set") / "half.png", "half a set");
    // This old set is to be discarded because cards itself is in place; the next test covers the
    // case where it is not.
    write_text(root / name("cards", dead, 1, "old") / "a.png", "an old set");
    write_text(root / "cards" / name("c.png", dead, 2, "tmp"), "a whole picture, not dealt");
    write_text(root / "cards" / name("a.png", dead, 3, "old"), "old a");
    // A live run's: its staging folder and temporaries, and a staging folder another holds locked
    // (a run in another PID namespace, whose id means nothing here).
    write_text(root / name("cards", live, 4, "set") / "new.png", "being staged");
    write_text(root / "cards" / name("c.png", live, 5, "tmp"), "being written");
    write_text(root / name("cards", dead, 6, "set") / "new.png", "held by its lock");
    // The process id is a dead one, so the lock alone marks this folder as in use. flock belongs
    // to the open file, so a lock tried through another open of the folder conflicts with this one
    // even within one process. The descriptor must stay open until the sweep is over.
    const engine::unique_fd held(
        ::open((root / name("cards", dead, 6, "set")).c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
    // Not leftovers at all.
    write_text(root / "cards" / ".hidden", "the designer's");
    // Well formed, but for another stem: a sweep for cards must leave it alone.
    write_text(root / ".other.123-4.set" / "x", "another folder's");
    write_text(root / "cards.1-1.set" / "x", "no leading dot");

    engine::sweep_unfinished_swaps(parent.get(), "cards");

    // The four unlocked leftovers of the ended process are gone, and a.png keeps its content
    // although an aside copy of it lay beside it.
    EXPECT_EQ(tree(root), (std::map<std::string, std::string>{
                              {"cards", "<dir>"},
                              {"cards/a.png", "old a"},
                              {"cards/b.png", "old b"},
                              {"cards/.hidden", "the designer's"},
                              {"cards/" + name("c.png", live, 5, "tmp"), "being written"},
                              {name("cards", live, 4, "set"), "<dir>"},
                              {name("cards", live, 4, "set") + "/new.png", "being staged"},
                              {name("cards", dead, 6, "set"), "<dir>"},
                              {name("cards", dead, 6, "set") + "/new.png", "held by its lock"},
                              {".other.123-4.set", "<dir>"},
                              {".other.123-4.set/x", "another folder's"},
                              {"cards.1-1.set", "<dir>"},
                              {"cards.1-1.set/x", "no leading dot"},
                          }));
}

TEST_F(folder_swap, a_sweep_puts_an_old_set_back_when_a_kill_came_between_its_two_renames) {
    // Where the file system cannot exchange names, the old set goes aside before the new one
    // comes in: a kill between the two leaves the old set, whole, under its aside name.
    const long dead = dead_pid();
    const std::string aside = ".cards." + std::to_string(dead) + "-0.old";
    // cards is now missing, which tells this state from a finished swap, where the old set would
    // be a mere leftover.
    fs::rename(root / "cards", root / aside);
    write_text(root / (".cards." + std::to_string(dead) + "-1.set") / "a.png", "new a");

    engine::sweep_unfinished_swaps(parent.get(), "cards");

    // a.png reads "old a", not "new a": the staged set was not yet in place, so it is dropped
    // rather than swapped in.
    EXPECT_EQ(tree(root),
              (std::map<std::string, std::string>{
                  {"cards", "<dir>"}, {"cards/a.png", "old a"}, {"cards/b.png", "old b"}}));
}

TEST_F(folder_swap, a_tree_is_removed_without_following_its_links) {
    write_text(root / "outside" / "keep.txt", "not below the tree");
    write_text(root / "tree" / "sub" / "f.txt", "f");
    // The removal has to unlink the link itself; descending into it would delete outside/keep.txt.
    fs::create_directory_symlink(root / "outside", root / "tree" / "sub" / "link");
    // Without write permission on sub an ordinary user can't unlink its entries, so the removal
    // has to deal with the folder's mode first.
    fs::permissions(root / "tree" / "sub", fs::perms::owner_read | fs::perms::owner_exec);
    std::string error;
    EXPECT_TRUE(engine::remove_tree_at(parent.get(), "tree", error)) << error;
    EXPECT_FALSE(fs::exists(root / "tree"));
    EXPECT_EQ(read_text(root / "outside" / "keep.txt"), "not below the tree");
    EXPECT_TRUE(engine::remove_tree_at(parent.get(), "tree", error)) << "a missing tree is gone";
}
