// scripts/list-reskins.sh, the reskin workflow's listing: chunks a job matrix can hold, and a
// push that changed only some reskin folders builds only those.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/testing/program_runner.hpp"
#include "tests/apps/scratch_git.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string script = (test_git::source_dir / "scripts" / "list-reskins.sh").string();

/// What the script printed for $GITHUB_OUTPUT, read back.
struct listing {  // NOLINT(bugprone-exception-escape): a test's record, built by the test
    // Both numbers start at -1, which no listing prints as a count, so a run that printed no count
    // line can be told from one that counted 0.
    int status = -1;
    std::string err;
    int count = -1;
    json chunks;
    json chunk_indexes;

    /// Every name of every chunk, in order.
    std::vector<std::string> names() const {
        // Chunks that were never printed stay a null json value, which iterates as empty, so the
        // answer is then an empty list.
        std::vector<std::string> all;
        for (const json& chunk : chunks) {
            for (const json& name : chunk) {
                all.push_back(name);
            }
        }
        return all;
    }
};

// Runs the script and sorts its standard output, one key=value on a line, into the record;
// messages for people are kept apart in err. An unknown key fails the test at once, since a stray
// line there would end up among the workflow's outputs.
listing list(const std::vector<std::string>& args, const fs::path& out) {
    const test_programs::run_result run = test_programs::run(script, args, out);
    listing l;
    l.status = run.status;
    l.err = run.err;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        // "count=5" gives the key "count" and the value "5". Without a "=" the find gives npos,
        // and npos + 1 wraps to 0, so key and value are both the whole line.
        const std::string key = line.substr(0, line.find('='));
        const std::string value = line.substr(std::min(line.find('=') + 1, line.size()));
        if (key == "count") {
            l.count = std::stoi(value);
        } else if (key == "chunks") {
            // With exceptions turned off, text that is no JSON gives a discarded value instead of
            // throwing, and the comparisons in the tests report it.
            l.chunks = json::parse(value, nullptr, false);
        } else if (key == "chunk_indexes") {
            l.chunk_indexes = json::parse(value, nullptr, false);
        } else {
            ADD_FAILURE() << "not an output line: " << line;
        }
    }
    return l;
}

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

TEST(list_reskins, the_reskins_come_in_chunks_a_job_matrix_holds) {
    struct case_t {
        int reskins;
        int chunk_size;
        std::vector<std::size_t> chunk_sizes;
    };
    // The sizes lie around the limit: 256 fills one chunk, 257 spills a single reskin into a
    // second, and 500 leaves 256 + 244. A smaller chunk size splits in the same way, 5 by 2 into
    // 2, 2 and 1.
    const std::vector<case_t> cases = {
        {0, 256, {}},         {1, 256, {1}},          {256, 256, {256}},
        {257, 256, {256, 1}}, {500, 256, {256, 244}}, {5, 2, {2, 2, 1}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(std::to_string(c.reskins) + " reskins, chunks of " +
                     std::to_string(c.chunk_size));
        // A new folder for each case, so that the reskins of the case before are not counted
        // again.
        const test_git::scratch_folder root;
        fs::create_directories(root.path() / "reskins");
        std::vector<std::string> expected;
        for (int i = 0; i < c.reskins; ++i) {
            const std::string number = std::to_string(i);
            // Padding to three digits makes the order of the names the order of the numbers: r002
            // sorts before r010, where r2 would come after r10. The numbers must stay below 1000,
            // as 3 - number.size() is unsigned and would wrap for a fourth digit.
            expected.push_back("r" + std::string(3 - number.size(), '0') + number);
            fs::create_directories(root.path() / "reskins" / expected.back());
        }
        const listing l =
            list({"--repo", root.path().string(), "--chunk-size", std::to_string(c.chunk_size)},
                 root.out());
        ASSERT_EQ(l.status, 0) << l.err;
        EXPECT_EQ(l.count, c.reskins);
        std::vector<std::size_t> sizes;
        // An explicit array, because a json value without content is null and null does not equal
        // []. With no reskins the script must therefore still print an empty list of indexes.
        json indexes = json::array();
        for (const json& chunk : l.chunks) {
            // The size is read before the push below, so it is the position of this chunk: 0 for
            // the first, 1 for the second.
            indexes.push_back(sizes.size());
            sizes.push_back(chunk.size());
        }
        EXPECT_EQ(sizes, c.chunk_sizes);
        EXPECT_EQ(l.chunk_indexes, indexes);
        // Each reskin once, in one chunk.
        EXPECT_EQ(l.names(), expected);
        // One line says what was chosen; an empty folder says once that nothing is built.
        EXPECT_EQ(occurrences(l.err, "\n"), 1u) << l.err;
        EXPECT_EQ(occurrences(l.err, "nothing to build"), c.reskins == 0 ? 1u : 0u) << l.err;
    }
}

TEST(list_reskins, a_folder_not_named_as_a_reskin_is_skipped_and_a_chunk_over_256_refused) {
    const test_git::scratch_folder root;
    // A name that reads as an option would reach the reservation as its help; a hidden one
    // is skipped with its line as any other; a closing line break is no part to drop.
    for (const char* folder :
         {"good", "bad name", "caf\xc3\xa9", "x;y", "-h", "--help", "a.b", ".hidden", "good\n"}) {
        // One folder keeps to the rule and the others break it in different ways, so a listing of
        // "good" alone shows that a bad name neither gets through nor stops the run.
        fs::create_directories(root.path() / "reskins" / folder);
    }
    const listing l = list({"--repo", root.path().string()}, root.out());
    ASSERT_EQ(l.status, 0) << l.err;
    EXPECT_EQ(l.names(), std::vector<std::string>{"good"});
    // The name with a line break is expected in the shell's $'...' form, so its message stays on
    // one line; the other names appear as they are.
    for (const char* folder :
         {"bad name", "caf\xc3\xa9", "x;y", "-h", "--help", "a.b", ".hidden", "$'good\\n'"}) {
        EXPECT_NE(l.err.find(std::string("skipping reskins/") + folder + ": "), std::string::npos)
            << l.err;
    }

    // 257 and 0 lie just outside the range at either end; the other two are a word and a negative
    // number, which also looks like an option. The folder still holds a valid reskin, so the
    // refusal comes from the size alone.
    for (const char* size : {"257", "0", "many", "-1"}) {
        const listing refused =
            list({"--repo", root.path().string(), "--chunk-size", size}, root.out());
        EXPECT_EQ(refused.status, 2) << size;
        EXPECT_NE(refused.err.find("list-reskins.sh: --chunk-size takes 1 to 256"),
                  std::string::npos)
            << refused.err;
        EXPECT_EQ(refused.count, -1) << "nothing listed for " << size;
    }
}

/// A repository with reskins a, b and c, a file beside them and the project's code.
class list_reskins_changes : public ::testing::Test {
  protected:
    // The repository is a subfolder of the scratch folder, not the folder itself, so that tests
    // can put remotes, clones and link targets beside it, outside the work tree. The commit at the
    // end gives each test a first commit to compare with.
    void SetUp() override {
        fs::create_directories(repo());
        ASSERT_EQ(git({"init", "-q", "-b", "main"}).status, 0);
        for (const char* name : {"a", "b", "c"}) {
            write(std::string("reskins/") + name + "/props.json", "{}");
        }
        write("reskins/README.md", "the reskins");
        write("src/main.cpp", "int main() {}");
        commit();
    }

    test_programs::run_result git(const std::vector<std::string>& args) {
        return test_git::git(repo(), args, root.out());
    }
    fs::path repo() const { return root.path() / "repo"; }
    void write(const std::string& file, const std::string& text) {
        test_git::write_file(repo() / file, text);
    }
    /// Commits everything and answers the commit.
    std::string commit() {
        // Adding with -A stages removed files as well as new and changed ones, which the removals
        // and renames in the tests rely on. The checks are EXPECT because ASSERT returns without a
        // value and cannot be used in a function that returns one.
        EXPECT_EQ(git({"add", "-A"}).status, 0);
        EXPECT_EQ(git({"commit", "-q", "--allow-empty", "-m", "a change"}).status, 0);
        return head();
    }
    std::string head() {
        // Git ends the id with a line break, which must go before the id can be an argument of
        // --since.
        std::string sha = git({"rev-parse", "HEAD"}).out;
        return sha.substr(0, sha.find('\n'));
    }

    // The test framework builds a new fixture object for each test, so each one starts from its
    // own repository.
    test_git::scratch_folder root;
};

TEST_F(list_reskins_changes, a_push_builds_the_reskins_it_changed_or_all_when_code_changed) {
    // One step of the story: the files to write, the paths to remove, the reskins the listing must
    // then name, and a piece of the message that must explain the choice.
    struct change {
        std::string what;
        std::vector<std::pair<std::string, std::string>> writes;
        std::vector<std::string> removes;
        std::vector<std::string> built;
        std::string says;
    };
    // Each change is a commit on the one before; the listing compares the two.
    const std::vector<change> story = {
        {"one reskin's file", {{"reskins/b/props.json", "{\"x\":1}"}}, {}, {"b"}, "1 of 3"},
        {"a picture of one reskin and a new reskin",
         {{"reskins/a/graphix/a.reskin", "zip"}, {"reskins/d/props.json", "{}"}},
         {},
         {"a", "d"},
         "2 of 4"},
        {"the code and a reskin",
         {{"src/main.cpp", "int main() { return 0; }"}, {"reskins/a/props.json", "{\"y\":2}"}},
         {},
         {"a", "b", "c", "d"},
         "src/main.cpp changed, outside reskins/: every reskin"},
        {"a reskin removed", {}, {"reskins/c"}, {}, "no reskin folder changed: nothing to build"},
        {"the file beside the reskins",
         {{"reskins/README.md", "more"}},
         {},
         {},
         "no reskin folder changed: nothing to build"},
        {"a reskin renamed", {{"reskins/e/props.json", "{}"}}, {"reskins/d"}, {"e"}, "1 of 3"},
    };
    // The steps build on each other and cannot be reordered. There are 3 reskins at first and 4
    // once d is added; removing c leaves 3, and turning d into e keeps 3, which is why the last
    // message says "1 of 3". A removed reskin is not listed, as there is no folder left to build.
    for (const change& c : story) {
        SCOPED_TRACE(c.what);
        // Taken before the commit below; read after it, it would be the new commit and the listing
        // would compare that with itself.
        const std::string before = head();
        for (const auto& [file, text] : c.writes) {
            write(file, text);
        }
        for (const std::string& gone : c.removes) {
            fs::remove_all(repo() / gone);
        }
        commit();
        const listing l = list({"--repo", repo().string(), "--since", before}, root.out());
        ASSERT_EQ(l.status, 0) << l.err;
        EXPECT_EQ(l.names(), c.built);
        // The count is that of the reskins chosen, not of all the folders there are.
        EXPECT_EQ(l.count, static_cast<int>(c.built.size()));
        EXPECT_NE(l.err.find(c.says), std::string::npos) << l.err;
    }
}

TEST_F(list_reskins_changes, a_path_holding_a_line_break_is_one_path) {
    // The first path is a file inside reskin a, in a folder whose name holds the line break; cut
    // in two it would give "reskins/a/x" and "src/y.png". In the second the reskin folder's own
    // name holds the break, so it is skipped, and reskin b must not be built in its place.
    struct case_t {
        std::string what;
        std::string file;
        std::vector<std::string> built;
        std::string says;
    };
    // Split at its line break, each path would read as a change outside reskins/.
    const std::vector<case_t> cases = {
        {"a picture of one reskin", "reskins/a/x\nsrc/y.png", {"a"}, "1 of 3"},
        {"a folder named against the rule",
         "reskins/b\nsrc/props.json",
         {},
         "skipping reskins/$'b\\nsrc': "},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = head();
        write(c.file, "new");
        commit();
        const listing l = list({"--repo", repo().string(), "--since", before}, root.out());
        ASSERT_EQ(l.status, 0) << l.err;
        EXPECT_EQ(l.names(), c.built);
        EXPECT_NE(l.err.find(c.says), std::string::npos) << l.err;
        // The message alone would not show a path cut in two, so the reason for building
        // everything must be absent too.
        EXPECT_EQ(l.err.find("outside reskins/"), std::string::npos) << l.err;
    }
}

TEST_F(list_reskins_changes, a_linked_reskin_is_built_when_what_it_links_to_changes) {
    // The shared folders start with a dot and so are no reskins themselves; only the links to them
    // count.
    write("reskins/.shared/look/props.json", "{}");
    write("reskins/.shared/other/props.json", "{}");
    // A relative target is resolved from the folder that holds the link, so f leads to
    // reskins/.shared/look and g to reskins/a. With a, b and c that makes the 5 reskins of the
    // messages below.
    fs::create_directory_symlink(".shared/look", repo() / "reskins" / "f");
    fs::create_directory_symlink("a", repo() / "reskins" / "g");
    // The links are committed before the story starts, so that its first step contains nothing but
    // the change behind f.
    commit();
    // Beside the repository, not in it, so no commit can ever show a change in this folder.
    const fs::path elsewhere = root.path() / "elsewhere";
    fs::create_directories(elsewhere);
    struct change {
        std::string what;
        // A function, not a list of files, because some steps replace or add links, which plain
        // writes cannot do.
        std::function<void()> make;
        std::vector<std::string> built;
        std::string says;
    };
    // A change behind a link counts for the link, and a change of reskin a counts for both a and
    // g. Once h leads out of the repository it is built with every later push that builds
    // something, and it raises the total to 6.
    const std::vector<change> story = {
        {"what the link points at",
         [&] { write("reskins/.shared/look/props.json", "{\"x\":1}"); },
         {"f"},
         "1 of 5"},
        {"the link itself, to another folder",
         [&] {
             // The old link has to go first, since creating a link where one already exists fails
             // with an exception.
             fs::remove(repo() / "reskins" / "f");
             fs::create_directory_symlink(".shared/other", repo() / "reskins" / "f");
         },
         {"f"},
         "1 of 5"},
        {"the reskin a link points at",
         [&] { write("reskins/a/props.json", "{\"y\":2}"); },
         {"a", "g"},
         "2 of 5"},
        {"a link out of the repository, with another reskin",
         [&] {
             fs::create_directory_symlink(elsewhere, repo() / "reskins" / "h");
             write("reskins/b/props.json", "{\"z\":3}");
         },
         {"b", "h"},
         "reskins/h links out of the repository"},
        {"nothing of it, but no commit shows what is behind h",
         [&] { write("reskins/c/props.json", "{\"w\":4}"); },
         {"c", "h"},
         "2 of 6"},
    };
    for (const change& c : story) {
        SCOPED_TRACE(c.what);
        const std::string before = head();
        c.make();
        commit();
        const listing l = list({"--repo", repo().string(), "--since", before}, root.out());
        ASSERT_EQ(l.status, 0) << l.err;
        EXPECT_EQ(l.names(), c.built);
        EXPECT_NE(l.err.find(c.says), std::string::npos) << l.err;
    }
}

TEST_F(list_reskins_changes, a_reskin_whose_last_build_did_not_pass_is_built_again) {
    // The numbers' branch lives in the remote, as in CI; a passed build is recorded there by the
    // reservation script, as the reskin job's last step does.
    const fs::path numbers = root.path() / "numbers.git";
    // A bare repository beside the clone plays the server; the path is absolute, so it is made
    // there although git runs in the repository.
    ASSERT_EQ(git({"init", "-q", "--bare", numbers.string()}).status, 0);
    ASSERT_EQ(git({"remote", "add", "origin", numbers.string()}).status, 0);
    const std::string reserve =
        (test_git::source_dir / "scripts" / "reserve-build-number.sh").string();
    // Records the current HEAD as the last passed build of each name. It must therefore run after
    // the commit of its push and before the next one, or the pass would be noted for the wrong
    // commit. A failed ASSERT leaves only this lambda, not the test.
    const auto passed = [&](const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            const test_programs::run_result r = test_programs::run(
                reserve,
                {name, "--succeeded", "HEAD", "--repo", repo().string(), "--remote", "origin"},
                root.out());
            ASSERT_EQ(r.status, 0) << r.err;
        }
    };
    // What a push changes and which of its builds pass are separate, so a reskin can be built and
    // fail. It must then come back in the next listing even if that push does not touch it.
    struct push {
        std::string what;
        std::string file;
        std::vector<std::string> built;
        std::vector<std::string> passed;  // the builds of this push that pass
        std::string says;
    };
    // Each push is a commit on the one before; its listing compares it with the one before,
    // and with each reskin's last passed build.
    const std::vector<push> story = {
        {"no records yet",
         "reskins/b/props.json",
         {"a", "b", "c"},
         {"a", "b"},
         "no build records in reskin-builds"},
        {"c never passed",
         "reskins/a/props.json",
         {"a", "c"},
         {"a", "c"},
         "1 more whose last build did not pass or that changed since: c"},
        {"b changed and failed", "reskins/b/props.json", {"b"}, {}, "1 of 3"},
        {"b changed since it last passed",
         "reskins/c/props.json",
         {"b", "c"},
         {"b", "c"},
         "1 more whose last build did not pass or that changed since: b"},
        {"the code changed and a failed",
         "src/main.cpp",
         {"a", "b", "c"},
         {"b", "c"},
         "outside reskins/: every reskin"},
        {"the code changed since a last passed",
         "reskins/c/props.json",
         {"a", "c"},
         {"a", "c"},
         "1 more whose last build did not pass or that changed since: a"},
        {"everything passed", "reskins/b/props.json", {"b"}, {"b"}, "1 of 3"},
    };
    // The number makes the text new on each push. The same file is written more than once, and
    // with equal text the later commit would hold no change.
    int n = 0;
    // In the third push b is built but not recorded, so the fourth, which touches only c, lists b
    // and c. In the fifth the code changes and only b and c pass, so the sixth lists a beside c.
    // After that everything has passed, and the last push lists b alone.
    for (const push& p : story) {
        SCOPED_TRACE(p.what);
        const std::string before = head();
        write(p.file, "change " + std::to_string(++n));
        commit();
        const listing l = list({"--repo", repo().string(), "--since", before, "--fetch", "origin",
                                "--builds-branch", "reskin-builds"},
                               root.out());
        ASSERT_EQ(l.status, 0) << l.err;
        EXPECT_EQ(l.names(), p.built);
        EXPECT_NE(l.err.find(p.says), std::string::npos) << l.err;
        // Recorded after the listing, as in the workflow, so that a push is judged by the builds
        // before it and not by its own.
        passed(p.passed);
    }
}

TEST_F(list_reskins_changes, without_an_earlier_commit_to_compare_every_reskin_is_built) {
    write("reskins/b/props.json", "{\"x\":1}");
    // Only b differs from the first commit, so a listing of all three shows that no comparison
    // limited the choice.
    commit();
    const struct {
        std::string since;
        std::string says;
    } cases[] = {
        {"", "no earlier commit to compare with: every reskin"},
        {std::string(40, '0'), "no earlier commit to compare with: every reskin"},
        {std::string(40, 'a'), std::string(40, 'a') + " is not in the clone"},
    };
    // Having nothing to compare with is no failure: the status stays 0, every reskin is listed,
    // and the message tells an absent commit from an id that the clone does not know.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.since);
        const listing l = list({"--repo", repo().string(), "--since", c.since}, root.out());
        ASSERT_EQ(l.status, 0) << l.err;
        EXPECT_EQ(l.names(), (std::vector<std::string>{"a", "b", "c"}));
        EXPECT_NE(l.err.find(c.says), std::string::npos) << l.err;
    }
}

TEST_F(list_reskins_changes, a_shallow_clone_fetches_the_commit_it_compares_with) {
    // The id comes from the full repository, as the shallow clone made below does not hold this
    // commit.
    const std::string before = head();
    write("reskins/c/props.json", "{\"z\":3}");
    commit();
    const fs::path remote = root.path() / "remote.git";
    ASSERT_EQ(git({"clone", "-q", "--bare", repo().string(), remote.string()}).status, 0);
    const fs::path clone = root.path() / "clone";
    ASSERT_EQ(
        test_git::git(root.path(),
                      {"clone", "-q", "--depth=1", "file://" + remote.string(), clone.string()},
                      root.out())
            .status,
        0);

    // As a CI checkout one commit deep, without the commit before the push: it is fetched.
    ASSERT_NE(test_git::git(clone, {"cat-file", "-e", before + "^{commit}"}, root.out()).status, 0);
    // Only c changed between the two commits, so c alone proves that the fetch worked. Had the
    // commit stayed unknown, the listing would have fallen back to every reskin.
    const listing fetched =
        list({"--repo", clone.string(), "--since", before, "--fetch", "origin"}, root.out());
    ASSERT_EQ(fetched.status, 0) << fetched.err;
    EXPECT_EQ(fetched.names(), std::vector<std::string>{"c"});
}

}  // namespace
