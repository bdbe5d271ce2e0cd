// scripts/build-reskin.sh in its quick parts: its command line, and a job whose step fails.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "engine/io/child_process.hpp"
#include "engine/testing/program_runner.hpp"
#include "tests/apps/scratch_git.hpp"

namespace {

namespace fs = std::filesystem;

// The assets path is set by the build, so the script is found whatever folder the test is started
// from.
const fs::path source_dir = fs::path(MEMORY_SOURCE_ASSETS).parent_path();
const std::string script = (source_dir / "scripts" / "build-reskin.sh").string();

class build_reskin_script : public test_git::job_test {
  protected:
    /// A repository holding the job script and a top CMakeLists.txt of the given text.
    void make_repository(const std::string& cmake_lists) {
        fs::create_directories(root / "repo" / "scripts");
        fs::copy_file(script, root / "repo" / "scripts" / "build-reskin.sh");
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // git adds it.
        std::ofstream(root / "repo" / "CMakeLists.txt") << cmake_lists;
        // A failed ASSERT leaves only this helper, not the calling test, though the test is still
        // marked as failed.
        ASSERT_EQ(git({"init", "-q"}).status, 0);
        ASSERT_EQ(git({"add", "-A"}).status, 0);
        // The job works in a git worktree, and that needs a commit to check out.
        ASSERT_EQ(git({"commit", "-q", "-m", "a tree"}).status, 0);
    }

    std::string script_in_repository() const {
        return (root / "repo" / "scripts" / "build-reskin.sh").string();
    }

    /// Runs the repository's copy of the script with its temporary folder in root/tmp.
    test_programs::run_result job(const std::vector<std::string>& args) {
        return test_programs::spawn(script_in_repository(), args, root, {},
                                    {"TMPDIR=" + (root / "tmp").string()})
            .wait(std::chrono::minutes(5));
    }
};

TEST_F(build_reskin_script, a_wrong_command_line_is_a_usage_error_naming_the_problem) {
    const std::string zoo = (root / "reskins" / "zoo").string();
    struct bad_line {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<bad_line> cases = {
        {{}, "no RESKIN_DIR given"},
        {{zoo, "--bogus"}, "unknown option --bogus"},
        {{(root / "nothing").string()}, "not a reskin folder: " + (root / "nothing").string()},
        {{zoo, zoo}, "one RESKIN_DIR only, not also " + zoo},
        {{zoo, "--out"}, "--out needs a folder"},
        {{zoo, "--builds-dir", ""}, "--builds-dir needs a folder"},
        {{(root / "reskins" / "-h").string()},
         "a reskin's name is letters, digits, '_' and '-', not starting with '-'; not '-h'"},
        {{(root / "reskins" / "a.b").string()},
         "a reskin's name is letters, digits, '_' and '-', not starting with '-'; not 'a.b'"},
    };
    fs::create_directories(root / "reskins" / "-h");
    fs::create_directories(root / "reskins" / "a.b");
    for (const bad_line& c : cases) {
        const test_programs::run_result run = test_programs::run(script, c.args, root);
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_NE(run.err.find("build-reskin.sh: " + c.message + "\n"), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("Usage: scripts/build-reskin.sh RESKIN_DIR"), std::string::npos);
        EXPECT_EQ(run.out, "") << c.message;
    }
}

TEST_F(build_reskin_script, a_failing_step_is_named_in_the_summary_and_its_worktree_removed) {
    // CMake stops at this message while configuring, so the job gets its worktree and then fails
    // in the build-tool step.
    make_repository("message(FATAL_ERROR \"this tree does not configure\")\n");
    const test_programs::run_result run =
        job({(root / "reskins" / "zoo").string(), "--builds-dir", (root / "builds").string(),
             "--out", (root / "out").string(), "--build-dir", (root / "build").string()});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("this tree does not configure"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("build-reskin.sh: step build-tool failed with status 1"),
              std::string::npos);

    // parse throws on extra text, so this also checks that standard output holds one JSON document
    // and nothing else.
    const nlohmann::json summary = nlohmann::json::parse(run.out);
    EXPECT_EQ(summary["reskin"], "zoo");
    EXPECT_EQ(summary["status"], "failed");
    EXPECT_EQ(summary["failed_step"], "build-tool");
    EXPECT_EQ(summary["exit_status"], 1);
    EXPECT_TRUE(summary["version"].is_null());
    EXPECT_EQ(summary["files"], nlohmann::json::array());
    // Times are kept for the steps that were started, the failing one included; check comes later
    // and must have no entry.
    EXPECT_TRUE(summary["seconds"].contains("worktree"));
    EXPECT_TRUE(summary["seconds"].contains("build-tool"));
    EXPECT_FALSE(summary["seconds"].contains("check"));

    // Nothing of the job is left: no worktree, no private folder, no link to either.
    const test_programs::run_result worktrees = git({"worktree", "list", "--porcelain"});
    // The listing itself begins with "worktree " for the main tree at position 0. Searching from
    // position 1 skips that entry, so a match would mean that a second worktree is still
    // registered.
    EXPECT_EQ(worktrees.out.find("worktree ", 1), std::string::npos) << worktrees.out;
    EXPECT_TRUE(fs::is_empty(root / "tmp"));
    // symlink_status looks at the link itself. A plain exists() follows it and would report a
    // dangling link as absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "build" / "source")));
    EXPECT_FALSE(fs::exists(root / "out"));
    EXPECT_FALSE(fs::exists(root / "builds"));
}

TEST_F(build_reskin_script, sigterm_ends_the_running_step_and_its_children_and_cleans_up) {
    // The configure step starts a long child that writes its process id first.
    const fs::path pid_file = root / "child.pid";
    make_repository("execute_process(COMMAND sh -c \"echo $$ > '" + pid_file.string() +
                    "'; exec sleep 60\")\n");
    test_programs::child running =
        test_programs::spawn(script_in_repository(),
                             {(root / "reskins" / "zoo").string(), "--builds-dir",
                              (root / "builds").string(), "--out", (root / "out").string()},
                             root, {}, {"TMPDIR=" + (root / "tmp").string()});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (test_programs::read_all(pid_file).empty() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const pid_t step_child = std::atoi(test_programs::read_all(pid_file).c_str());
    ASSERT_GT(step_child, 0) << "the step's child never started";
    running.process.send(SIGTERM);
    // The job does not wait for the step's sixty seconds: it ends the step's process group.
    const test_programs::run_result job = running.wait(std::chrono::seconds(20));
    EXPECT_EQ(job.status, 143) << job.err;
    EXPECT_NE(::kill(step_child, 0), 0) << "the step's child still runs";
    const nlohmann::json summary = nlohmann::json::parse(job.out);
    EXPECT_EQ(summary["failed_step"], "build-tool (interrupted)");
    EXPECT_EQ(summary["exit_status"], 143);
    EXPECT_TRUE(fs::is_empty(root / "tmp"));
    EXPECT_EQ(git({"worktree", "list", "--porcelain"}).out.find("worktree ", 1), std::string::npos);
}

// Starts the job (its arguments) and sends it SIGTERM the moment it names the step $STEP on
// standard error; ends once every holder of the job's standard error closed it, printing the
// job's status.
constexpr const char* signal_driver = R"(#!/bin/bash
fifo="$DRIVER_DIR/err"
mkfifo "$fifo" || exit 1
"$@" >"$DRIVER_DIR/out.json" 2>"$fifo" &
pid=$!
while IFS= read -r line; do
  [[ "$line" != "== $STEP" ]] || kill -TERM "$pid"
  printf '%s\n' "$line" >>"$DRIVER_DIR/err.txt"
done <"$fifo"
wait "$pid"
echo "$?"
)";

TEST_F(build_reskin_script, sigterm_at_a_steps_first_instant_ends_its_command_and_leaves_nothing) {
    // The configure step pauses, then writes into the job's folder: a configure the job lost
    // track of would bring the folder back after the job removed it.
    make_repository(
        "execute_process(COMMAND sleep 0.3)\nfile(WRITE \"${CMAKE_BINARY_DIR}/late.txt\" x)\n");
    const fs::path driver = root / "driver.sh";
    std::ofstream(driver) << signal_driver;
    fs::permissions(driver, fs::perms::owner_all);
    // Twelve jobs at once, each signalled as its build-tool step starts.
    std::vector<test_programs::child> drivers;
    for (int i = 0; i < 12; ++i) {
        const fs::path dir = root / "runs" / std::to_string(i);
        fs::create_directories(dir / "tmp");
        drivers.push_back(test_programs::spawn(
            driver.string(),
            {script_in_repository(), (root / "reskins" / "zoo").string(), "--builds-dir",
             (root / "builds").string(), "--out", (root / "out").string()},
            dir, {},
            {"TMPDIR=" + (dir / "tmp").string(), "DRIVER_DIR=" + dir.string(), "STEP=build-tool",
             "RESKIN_CCACHE=0"}));
    }
    for (int i = 0; i < 12; ++i) {
        const fs::path dir = root / "runs" / std::to_string(i);
        const test_programs::run_result run = drivers[i].wait(std::chrono::minutes(1));
        const std::string log = test_programs::read_all(dir / "err.txt");
        EXPECT_EQ(run.out, "143\n") << i << "\n" << log;
        const std::string out = test_programs::read_all(dir / "out.json");
        const nlohmann::json summary = nlohmann::json::parse(out, nullptr, false);
        ASSERT_TRUE(summary.is_object()) << i << "\n" << out << "\n" << log;
        EXPECT_EQ(summary.value("failed_step", ""), "build-tool (interrupted)") << i << "\n" << log;
        EXPECT_TRUE(fs::is_empty(dir / "tmp")) << i << "\n" << log;
    }
    EXPECT_EQ(git({"worktree", "list", "--porcelain"}).out.find("worktree ", 1), std::string::npos);
}

TEST_F(build_reskin_script, jobs_starting_at_once_never_sweep_each_others_folders) {
    // A repository with nothing committed: each job ends at its worktree step, just after its
    // start-up sweep, so many starts overlap in a short time.
    fs::create_directories(root / "repo" / "scripts");
    fs::copy_file(script, root / "repo" / "scripts" / "build-reskin.sh");
    ASSERT_EQ(git({"init", "-q"}).status, 0);
    std::vector<test_programs::child> jobs;
    for (int i = 0; i < 100; ++i) {
        jobs.push_back(test_programs::spawn(
            script_in_repository(),
            {(root / "reskins" / "zoo").string(), "--builds-dir", (root / "builds").string()}, root,
            {}, {"TMPDIR=" + (root / "tmp").string(), "RESKIN_CCACHE=0"},
            "job" + std::to_string(i)));
    }
    for (test_programs::child& running : jobs) {
        const test_programs::run_result run = running.wait(std::chrono::minutes(1));
        EXPECT_EQ(run.err.find("removing "), std::string::npos) << run.err;
        const nlohmann::json summary = nlohmann::json::parse(run.out, nullptr, false);
        EXPECT_EQ(summary.value("failed_step", ""), "worktree") << run.out << run.err;
    }
    EXPECT_TRUE(fs::is_empty(root / "tmp"));
}

TEST_F(build_reskin_script, a_job_removes_what_a_dead_job_left_and_never_a_live_ones) {
    make_repository("message(FATAL_ERROR \"this tree does not configure\")\n");
    // A dead job's folder, its worktree still registered, and a live job's, whose lock is held.
    const fs::path dead = root / "tmp" / "reskin-job.dead01";
    const fs::path live = root / "tmp" / "reskin-job.live01";
    fs::create_directories(dead);
    fs::create_directories(live);
    ASSERT_EQ(git({"worktree", "add", "-q", "--detach", (dead / "tree").string(), "HEAD"}).status,
              0);
    std::ofstream(dead / ".alive").flush();
    std::ofstream(live / ".alive").flush();
    // Folders without a marker: one an hour old (a job killed while it removed its folder, a
    // partial worktree left), and one just made (a job's first instant), which stays.
    const fs::path unmarked_old = root / "tmp" / "reskin-job.old001";
    const fs::path unmarked_new = root / "tmp" / "reskin-job.new001";
    fs::create_directories(unmarked_old / "tree" / "assets");
    fs::create_directories(unmarked_new);
    fs::last_write_time(unmarked_old, fs::file_time_type::clock::now() - std::chrono::hours(1));
    // This test holds the live job's lock, as the live job would.
    const int held = ::open((live / ".alive").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    const test_programs::run_result run =
        job({(root / "reskins" / "zoo").string(), "--builds-dir", (root / "builds").string()});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("removing " + dead.string() + ", left by a job that is no longer"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("removing " + unmarked_old.string() +
                           ", left without its lock over 10 minutes ago"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_FALSE(fs::exists(unmarked_old));
    EXPECT_TRUE(fs::exists(unmarked_new));
    EXPECT_TRUE(fs::exists(live / ".alive"));
    EXPECT_EQ(git({"worktree", "list", "--porcelain"}).out.find(dead.string()), std::string::npos);
    ::close(held);
}

}  // namespace
