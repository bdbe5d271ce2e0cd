// Build numbers kept outside the workspace: the builds folder, concurrent advances and kills.

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <fmt/format.h>

#include <chrono>
#include <thread>

#include "reskin/build/reskin_loader.hpp"
#include "tests/reskin/tooling/tooling_fixture.hpp"

namespace tooling_testing {
namespace {

/// Starts a program without a shell, its output thrown away.
engine::running_program start_quietly(const std::vector<std::string>& argv) {
    // The argument list must not be empty: its first entry is the program to start, and at()
    // throws if there is none.
    engine::program_launch launch;
    launch.program = argv.at(0);
    launch.argv = argv;
    std::string error;
    engine::running_program process = engine::running_program::start(launch, error);
    // A function that returns a value can't use ASSERT, so a failed start is recorded here and the
    // process is returned anyway. The caller has to check started() before it goes on.
    EXPECT_TRUE(process.started()) << argv[0] << ": " << error;
    return process;
}

// Adds to the tooling fixture the ways a builds folder can be chosen: by a call inside this
// process, by an environment variable, or by an option given to the real program.
class build_numbers : public tooling_test {
  protected:
    void TearDown() override {
        // Both the folder set by a call and the environment variable belong to the whole process.
        // Left in place, they would send the records of the next test to a folder of this one.
        Core::set_builds_dir({});
        ::unsetenv(Core::BUILDS_DIR_VARIABLE);
        tooling_test::TearDown();
    }

    /// Runs the real reskin-tool with the data path and `args`.
    process_result tool(const std::vector<std::string>& args, const std::string& scratch = "run") {
        // The data path comes first, so `args` can begin with further options and then name the
        // command.
        std::vector<std::string> argv = {RESKIN_TOOL_PATH, "--data-path", data.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_process(argv, root / scratch);
    }

    // Where the record lands when neither the option nor the environment names a folder.
    fs::path default_record(const std::string& name) const {
        return project / "Vorn" / "Reskin" / "reskins_builds" / name / "data.json";
    }
};

// One combination of sources. `expected` is also the key under which the test looks up the
// record's path.
struct builds_folder_case {
    const char* name;
    bool option;
    bool environment;
    const char* expected;  // where the record lands: "option", "environment" or "default"
};

// GoogleTest finds this by argument-dependent lookup and prints the case by name. Without it, a
// failure would show the struct as raw bytes.
void PrintTo(const builds_folder_case& c, std::ostream* out) {
    *out << c.name;
}

// The fixture already derives from the GoogleTest base class, so only the parameter interface is
// added. TestWithParam would bring in that base a second time.
class builds_folder_choice : public build_numbers,
                             public ::testing::WithParamInterface<builds_folder_case> {};

TEST_P(builds_folder_choice, puts_the_record_where_the_option_or_the_environment_says) {
    const builds_folder_case& c = GetParam();
    const fs::path reskin = make_reskin("zoo");
    const fs::path from_option = root / "option";
    const fs::path from_environment = root / "environment";
    if (c.environment) {
        ::setenv(Core::BUILDS_DIR_VARIABLE, from_environment.c_str(), 1);
    }
    // The option stands before the command name, and the list stays empty when the case does not
    // use it.
    std::vector<std::string> args;
    if (c.option) {
        args = {"--builds-dir", from_option.string()};
    }
    args.insert(args.end(), {"update-version", reskin.string()});
    const process_result run = tool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    // There is no record yet, so the first advance gives build number 1.
    EXPECT_EQ(run.out, "1.1\n");

    const std::map<std::string, fs::path> records = {
        {"option", from_option / "reskins_builds" / "zoo" / "data.json"},
        {"environment", from_environment / "reskins_builds" / "zoo" / "data.json"},
        {"default", default_record("zoo")},
    };
    // Exactly one of the three places may hold a record. With both sources set, the option's
    // folder has it and the environment's folder must not, so a tool that wrote to both would
    // fail.
    for (const auto& [where, record] : records) {
        EXPECT_EQ(fs::exists(record), where == c.expected) << where;
    }
    EXPECT_EQ(read_text(records.at(c.expected)), R"({"last_build_number":1})");
}

INSTANTIATE_TEST_SUITE_P(
    reskin_tool, builds_folder_choice,
    ::testing::Values(builds_folder_case{"neither", false, false, "default"},
                      builds_folder_case{"option_alone", true, false, "option"},
                      builds_folder_case{"environment_alone", false, true, "environment"},
                      builds_folder_case{"the_option_wins", true, true, "option"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(build_numbers, an_empty_builds_dir_option_is_a_usage_error_and_writes_nothing) {
    const fs::path reskin = make_reskin("zoo");
    // Three ways to leave out the folder: an empty separate argument, nothing after the equals
    // sign, and no argument following at all.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--builds-dir", "", "update-version", reskin.string()},
          std::vector<std::string>{"--builds-dir=", "update-version", reskin.string()},
          std::vector<std::string>{"--builds-dir"}}) {
        const process_result run = tool(args);
        EXPECT_EQ(run.status, 2) << args[0];
        EXPECT_NE(run.err.find("--builds-dir needs a folder"), std::string::npos) << run.err;
    }
    // The default record would lie under this folder, so its absence shows that an empty option
    // does not fall back to the default place.
    EXPECT_FALSE(fs::exists(project / "Vorn"));
}

TEST_F(build_numbers, eight_concurrent_bumps_in_a_builds_folder_end_eight_higher) {
    const fs::path reskin = make_reskin("zoo");
    const fs::path builds = root / "cache";
    // Starts from a stored 41, so that the eight results are 42 to 49.
    write_text(builds / "reskins_builds" / "zoo" / "data.json", R"({"last_build_number":41})");
    std::vector<running_process> bumps;
    // All eight are started before the first is waited for, so their runs can overlap. Each has
    // its own scratch folder.
    for (int p = 0; p < 8; ++p) {
        bumps.push_back(
            start_process({RESKIN_TOOL_PATH, "--data-path", data.string(), "--builds-dir",
                           builds.string(), "update-version", reskin.string()},
                          root / "bumps" / std::to_string(p)));
    }
    std::vector<std::string> versions;
    for (running_process& bump : bumps) {
        const process_result run = bump.wait();
        EXPECT_EQ(run.status, 0) << run.err;
        versions.push_back(run.out);
    }
    // Which process gets which number is open, so the results are sorted first. Sorting as text
    // matches the order of the numbers because all of them have two digits.
    std::sort(versions.begin(), versions.end());
    std::vector<std::string> expected;
    for (int n = 42; n <= 49; ++n) {
        expected.push_back(fmt::format("1.{}\n", n));
    }
    // If two processes had read the same stored number, one version would appear twice and the
    // last number would be missing.
    EXPECT_EQ(versions, expected);
    EXPECT_EQ(read_text(builds / "reskins_builds" / "zoo" / "data.json"),
              R"({"last_build_number":49})");
}

TEST_F(build_numbers, a_kill_at_any_moment_leaves_the_old_or_the_new_number) {
    const fs::path reskin = make_reskin("zoo");
    const fs::path builds = root / "cache";
    const fs::path record = builds / "reskins_builds" / "zoo" / "data.json";
    // The number last seen in the record, with 0 standing for no record yet. After each kill the
    // file must hold this number or the next one.
    int number = 0;
    // The kill lands anywhere from before the program starts to after it has ended: the
    // delays sweep that range (0 to 10 ms) in steps of 0.2 ms.
    for (int attempt = 0; attempt < 100; ++attempt) {
        engine::running_program bump =
            start_quietly({RESKIN_TOOL_PATH, "--data-path", data.string(), "--builds-dir",
                           builds.string(), "update-version", reskin.string()});
        ASSERT_TRUE(bump.started());
        // Attempt 49 waits 9800 microseconds and attempt 50 starts again at 0, so the whole range
        // is swept twice.
        std::this_thread::sleep_for(std::chrono::microseconds(200 * (attempt % 50)));
        bump.send(SIGKILL);
        // The process must have ended before the record is read, or it could still change the file
        // between the checks.
        bump.wait();
        // A missing record is fine as long as no advance has got through. Once a number has been
        // stored, the file must not vanish, not even for a moment during the replacement.
        if (!fs::exists(record)) {
            ASSERT_EQ(number, 0) << "the record went away after attempt " << attempt;
            continue;
        }
        const std::string text = read_text(record);
        // Doubled braces in a fmt string stand for single ones, so number 3 gives
        // {"last_build_number":3}. The whole text is compared, so a half-written or empty file
        // matches neither form.
        const bool old_number = text == fmt::format(R"({{"last_build_number":{}}})", number);
        const bool new_number = text == fmt::format(R"({{"last_build_number":{}}})", number + 1);
        ASSERT_TRUE(old_number || new_number) << "attempt " << attempt << " left: " << text;
        // A kill that came after the new record was in place still counts as an advance, although
        // the process may not have reported it.
        number += new_number ? 1 : 0;
    }
    // The next advance and load go on from the number the kills left.
    const process_result bump =
        tool({"--builds-dir", builds.string(), "update-version", reskin.string()});
    // An undisturbed advance also shows that the killed processes left nothing behind that blocks
    // the next one.
    EXPECT_EQ(bump.out, fmt::format("1.{}\n", number + 1)) << bump.err;
}

TEST_F(build_numbers, an_advance_sweeps_the_temporaries_killed_advances_left) {
    const fs::path reskin = make_reskin("zoo");
    const fs::path builds = root / "cache";
    // Creates the record folder and stores number 1, which the later advance takes to 2.
    ASSERT_EQ(tool({"--builds-dir", builds.string(), "update-version", reskin.string()}).status, 0);
    const fs::path record_folder = builds / "reskins_builds" / "zoo";
    // What an advance killed between writing its new record and renaming it leaves, and files
    // that are no such temporary.
    const std::vector<std::string> left = {".data.json.4242-0.tmp", ".data.json.77-3.tmp"};
    // Near misses of the temporary's name: an unrelated file, one with the leading dot but another
    // ending, and one with the ending but no dot or numbers.
    const std::vector<std::string> kept = {"notes.txt", ".data.json.keep", "data.json.tmp"};
    for (const std::string& name : left) {
        // The 99 would show up as version 1.100 if a leftover were taken for the record.
        write_text(record_folder / name, R"({"last_build_number":99})");
    }
    for (const std::string& name : kept) {
        write_text(record_folder / name, "other");
    }
    const process_result bump =
        tool({"--builds-dir", builds.string(), "update-version", reskin.string()});
    EXPECT_EQ(bump.out, "1.2\n") << bump.err;
    for (const std::string& name : left) {
        EXPECT_FALSE(fs::exists(record_folder / name)) << name;
    }
    for (const std::string& name : kept) {
        EXPECT_TRUE(fs::exists(record_folder / name)) << name;
    }
}

TEST_F(build_numbers, load_after_update_version_carries_this_builds_number) {
    const fs::path reskin = make_reskin("zoo");
    const fs::path builds = root / "cache";
    // The load between two advances must not count as one. If it did, the second round's advance
    // would print 1.3 and not 1.2.
    for (int build = 1; build <= 3; ++build) {
        const process_result bump =
            tool({"--builds-dir", builds.string(), "update-version", reskin.string()});
        ASSERT_EQ(bump.status, 0) << bump.err;
        const process_result load =
            tool({"--builds-dir", builds.string(), "load", reskin.string()});
        ASSERT_EQ(load.status, 0) << load.err;
        EXPECT_EQ(bump.out, fmt::format("1.{}\n", build));
        EXPECT_NE(load.out.find(fmt::format("\"version\": \"1.{}\"", build)), std::string::npos)
            << load.out;
        EXPECT_NE(load.out.find(fmt::format("\"build_id\": {}", build)), std::string::npos)
            << load.out;
    }
}

TEST_F(build_numbers, load_takes_the_build_number_it_is_given_over_a_later_stored_one) {
    // Two jobs of one reskin: the first job's load runs after the second's update-version.
    const fs::path reskin = make_reskin("zoo");
    const fs::path builds = root / "cache";
    const std::vector<std::string> bump = {"--builds-dir", builds.string(), "update-version",
                                           reskin.string()};
    // Two advances leave 2 in the record, while the first job still holds number 1.
    const process_result first = tool(bump);
    ASSERT_EQ(first.out, "1.1\n") << first.err;
    ASSERT_EQ(tool(bump).out, "1.2\n");
    const process_result load =
        tool({"--builds-dir", builds.string(), "load", reskin.string(), "--build-number", "1"});
    ASSERT_EQ(load.status, 0) << load.err;
    EXPECT_NE(load.out.find("\"version\": \"1.1\""), std::string::npos) << load.out;
    // The newline in the searched text ends the number, so a build_id of 12 would not pass for 1.
    EXPECT_NE(load.out.find("\"build_id\": 1\n"), std::string::npos) << load.out;
    // Loading with a given number leaves the stored one as it is, so the next advance still goes
    // on from 2.
    EXPECT_EQ(read_text(builds / "reskins_builds" / "zoo" / "data.json"),
              R"({"last_build_number":2})");

    // Zero, a negative number, a fraction, a word and a number too large for a 32-bit integer.
    for (const char* wrong : {"0", "-1", "1.1", "x", "99999999999"}) {
        const process_result refused = tool(
            {"--builds-dir", builds.string(), "load", reskin.string(), "--build-number", wrong});
        // A refused number gives status 1, where the missing builds folder above gives 2. Standard
        // output stays empty, so a calling script gets no partial result.
        EXPECT_EQ(refused.status, 1) << wrong;
        EXPECT_EQ(refused.out, "") << wrong;
        EXPECT_NE(refused.err.find("--build-number takes a whole number from 1 up"),
                  std::string::npos)
            << refused.err;
    }
}

TEST_F(build_numbers, a_link_at_the_lock_file_is_refused_and_the_number_kept) {
    const fs::path reskin = make_reskin("zoo");
    // Here the loader is called inside this process, so the folder is set by a call and the logged
    // lines can be read through errors().
    Core::set_builds_dir(root / "cache");
    const fs::path record = Core::ReskinLoader::buildDataPath(reskin);
    write_text(record, R"({"last_build_number":7})");
    const fs::path elsewhere = root / "elsewhere.txt";
    write_text(elsewhere, "not the tool's");
    // The link stands where the lock file belongs and leads to a file that is not part of the
    // builds folder.
    fs::create_symlink(elsewhere, Core::ReskinLoader::buildLockPath(reskin));

    // Without the lock there is no result at all: one error is logged, the stored 7 stays, and the
    // file behind the link keeps its text.
    EXPECT_FALSE(Core::ReskinLoader::loadBuildData(reskin, true).has_value());
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_TRUE(
        errors()[0].starts_with("can't lock " + Core::ReskinLoader::buildLockPath(reskin).string()))
        << errors()[0];
    EXPECT_EQ(read_text(record), R"({"last_build_number":7})");
    EXPECT_EQ(read_text(elsewhere), "not the tool's");
}

TEST_F(build_numbers, the_record_folder_holds_the_record_alone_and_the_lock_sits_beside_it) {
    const fs::path reskin = make_reskin("zoo");
    Core::set_builds_dir(root / "cache");
    Core::ReskinLoader::UpdateVersion(reskin);
    // The second advance finds the lock file of the first already there and must still work.
    Core::ReskinLoader::UpdateVersion(reskin);
    EXPECT_TRUE(errors().empty());
    const fs::path folder = root / "cache" / "reskins_builds" / "zoo";
    // Compares the entire content of the folder, so a temporary left by either advance would fail
    // the test.
    EXPECT_EQ(snapshot(folder),
              (std::map<std::string, std::string>{{"data.json", R"({"last_build_number":2})"}}));
    EXPECT_TRUE(fs::is_regular_file(root / "cache" / "reskins_builds" / "zoo.lock"));
}

}  // namespace
}  // namespace tooling_testing
