// scripts/build-reskin.sh around its steps: the programs it checks for before anything else,
// what its summary lists when a late step fails, and a step that writes outside its folders.
// The line runs on a small repository whose reskin-tool and memory-game are shell stand-ins,
// so every step runs in well under a second.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/testing/program_runner.hpp"
#include "tests/apps/scratch_git.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path source_dir = fs::path(MEMORY_SOURCE_ASSETS).parent_path();
const std::string script = (source_dir / "scripts" / "build-reskin.sh").string();

// The stand-in tool does for each command what the job reads from it; FAKE_FAIL names a command
// that fails, FAKE_FETCH is shell text that fetch-files runs (with $data the data path); with
// FAKE_SAW, check and load append the reskin's key_stroe_data.js they were given to FAKE_SAW.check
// and FAKE_SAW.load.
// update-version advances the number in the builds folder (pausing FAKE_BUMP_PAUSE seconds after,
// so that two jobs' steps interleave); load prints the stored number unless given one.
constexpr const char* fake_tool = R"(#!/bin/sh
data=""
builds=""
while [ "$1" = --data-path ] || [ "$1" = --builds-dir ]; do
  [ "$1" = --data-path ] && data=$2
  [ "$1" = --builds-dir ] && builds=$2
  shift 2
done
command=$1
if [ "${FAKE_FAIL:-}" = "$command" ]; then
  echo "fake $command failed" >&2
  exit 3
fi
out="$data/../output/zoo"
if [ -n "${FAKE_SAW:-}" ] && { [ "$command" = check ] || [ "$command" = load ]; }; then
  cat "$2/key_stroe_data.js" >>"$FAKE_SAW.$command" 2>/dev/null
fi
case $command in
  update-version)
    mkdir -p "$builds"
    (
      flock 9
      n=$(($(cat "$builds/zoo.number" 2>/dev/null || echo 0) + 1))
      echo "$n" >"$builds/zoo.number"
      echo "1.$n"
    ) 9>"$builds/zoo.lock"
    sleep "${FAKE_BUMP_PAUSE:-0}" ;;
  load)
    n=$(cat "$builds/zoo.number")
    [ "${3:-}" = --build-number ] && n=$4
    printf '{\n  "version": "1.%s",\n  "app_name": "Zoo",\n  "build_id": %s\n}\n' "$n" "$n" ;;
  dirs) mkdir -p "$out/apks" && printf 'ApkDir\t%s\n' "$out/apks" ;;
  fetch-files) eval "${FAKE_FETCH:-:}" ;;
  images | icons)
    mkdir -p "$out/$command" && : >"$out/$command/a.png" && echo "$out/$command/a.png" ;;
esac
)";

constexpr const char* fake_game = R"(#!/bin/sh
echo '{"scene":"start_scene"}'
echo '{"scene":"6_cards","c":[{"card":{},"card":{},"card":{},"card":{},"card":{},"card":{}}]}'
printf '{"scene":"12_cards"'; for i in 1 2 3 4 5 6 7 8 9 10 11 12; do printf ',"card":{}'; done; echo '}'
printf '{"scene":"20_cards"'; for i in $(seq 20); do printf ',"card":{}'; done; echo '}'
)";

// With FAKE_C_UNIT in the environment, the two programs also need one C unit compiled (through
// the job's compiler launcher), which includes a header of the tree by an include path.
constexpr const char* fake_cmake_lists = R"(cmake_minimum_required(VERSION 3.20)
project(fake NONE)
if(DEFINED ENV{FAKE_C_UNIT})
    enable_language(C)
    add_executable(unit src/unit.c)
    target_include_directories(unit PRIVATE include)
endif()
foreach(program reskin-tool memory-game)
    add_custom_target(${program} COMMAND "${CMAKE_COMMAND}" -E copy
        "${CMAKE_SOURCE_DIR}/fake/${program}" "${CMAKE_BINARY_DIR}/apps/${program}")
    if(TARGET unit)
        add_dependencies(${program} unit)
    endif()
endforeach()
install(FILES CMakeLists.txt DESTINATION share)
set(CPACK_PACKAGE_FILE_NAME "${MEMORY_APP_NAME}-${MEMORY_APP_VERSION}")
include(CPack)
)";

class build_reskin_line : public test_git::job_test {
  protected:
    static void write_program(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
        fs::permissions(path,
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    }

    /// A repository holding the job script and the stand-ins' build.
    void make_repository() {
        fs::create_directories(root / "repo" / "scripts");
        fs::copy_file(script, root / "repo" / "scripts" / "build-reskin.sh");
        std::ofstream(root / "repo" / "CMakeLists.txt") << fake_cmake_lists;
        write_program(root / "repo" / "fake" / "reskin-tool", fake_tool);
        write_program(root / "repo" / "fake" / "memory-game", fake_game);
        fs::create_directories(root / "repo" / "src");
        fs::create_directories(root / "repo" / "include");
        std::ofstream(root / "repo" / "src" / "unit.c")
            << "#include \"unit.h\"\nint main(void) { return UNIT_STATUS; }\n";
        std::ofstream(root / "repo" / "include" / "unit.h") << "#define UNIT_STATUS 0\n";
        ASSERT_EQ(git({"init", "-q"}).status, 0);
        ASSERT_EQ(git({"add", "-A"}).status, 0);
        ASSERT_EQ(git({"commit", "-q", "-m", "a tree"}).status, 0);
    }

    /// Starts the repository's copy of the job on the reskin zoo, with `env` added.
    test_programs::child start_job(const std::vector<std::string>& env,
                                   const std::string& name = "") {
        std::vector<std::string> all = {"TMPDIR=" + (root / "tmp").string(), "RESKIN_CCACHE=0"};
        all.insert(all.end(), env.begin(), env.end());
        return test_programs::spawn((root / "repo" / "scripts" / "build-reskin.sh").string(),
                                    {(root / "reskins" / "zoo").string(), "--builds-dir",
                                     (root / "builds").string(), "--out", (root / "out").string()},
                                    root, {}, all, name);
    }

    test_programs::run_result job(const std::vector<std::string>& env) {
        return start_job(env).wait(std::chrono::minutes(2));
    }

    /// Every file under `folder`, as paths relative to it, sorted.
    static std::vector<std::string> files_under(const fs::path& folder) {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_directory()) {
                found.push_back(entry.path().lexically_relative(folder).string());
            }
        }
        std::sort(found.begin(), found.end());
        return found;
    }
};

TEST_F(build_reskin_line, the_stand_in_line_passes_and_lists_what_it_delivered) {
    make_repository();
    const test_programs::run_result run = job({});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json summary = nlohmann::json::parse(run.out);
    EXPECT_EQ(summary["status"], "ok");
    const std::string out = (root / "out" / "zoo").string();
    EXPECT_EQ(summary["files"], nlohmann::json::array({out + "/images/a.png", out + "/icons/a.png",
                                                       out + "/apks/Zoo-1.1.tar.gz"}));
    EXPECT_EQ(summary["version"], "1.1");
    EXPECT_EQ(summary["build_id"], 1);
    for (const auto& file : summary["files"]) {
        EXPECT_TRUE(fs::is_regular_file(file.get<std::string>())) << file;
    }
    EXPECT_TRUE(fs::is_empty(root / "tmp"));
}

TEST_F(build_reskin_line, two_jobs_of_one_reskin_at_once_ship_two_versions_each_output_whole) {
    // Each job's update-version pauses after it stored its number, so that the other job's
    // stores a later one before the first job loads its configuration.
    make_repository();
    const fs::path out = root / "out" / "zoo";
    std::vector<std::string> versions;
    for (int pair = 0; pair < 10; ++pair) {
        std::vector<test_programs::child> jobs;
        for (int j = 0; j < 2; ++j) {
            jobs.push_back(start_job({"FAKE_BUMP_PAUSE=0.4"}, "job" + std::to_string(j)));
        }
        std::vector<nlohmann::json> summaries;
        for (test_programs::child& running : jobs) {
            const test_programs::run_result run = running.wait(std::chrono::minutes(2));
            ASSERT_EQ(run.status, 0) << run.err;
            summaries.push_back(nlohmann::json::parse(run.out));
        }
        const std::string first = summaries[0]["version"];
        const std::string second = summaries[1]["version"];
        EXPECT_NE(first, second) << "pair " << pair;
        versions.insert(versions.end(), {first, second});
        // The folder is one job's output whole: its own archive and nothing of the other's.
        const std::vector<std::string> left = files_under(out);
        const bool from_first =
            std::find(left.begin(), left.end(), "apks/Zoo-" + first + ".tar.gz") != left.end();
        const nlohmann::json& winner = summaries[from_first ? 0 : 1];
        const std::string version = winner["version"];
        EXPECT_EQ(left, (std::vector<std::string>{"apks/Zoo-" + version + ".tar.gz", "icons/a.png",
                                                  "images/a.png"}))
            << "pair " << pair;
        for (const nlohmann::json& summary : summaries) {
            EXPECT_EQ(summary["build_id"],
                      std::stoi(summary["version"].get<std::string>().substr(2)));
            const std::string archive =
                (out / "apks" / ("Zoo-" + summary["version"].get<std::string>() + ".tar.gz"))
                    .string();
            EXPECT_EQ(summary["files"].back(), archive) << "pair " << pair;
        }
        // No job's staging folder is left beside the output.
        EXPECT_EQ(files_under(root / "out").size(), left.size()) << "pair " << pair;
        EXPECT_TRUE(fs::is_empty(root / "tmp"));
    }
    std::sort(versions.begin(), versions.end());
    EXPECT_EQ(std::unique(versions.begin(), versions.end()), versions.end());
}

TEST_F(build_reskin_line, jobs_with_and_without_a_kept_build_folder_hit_each_others_compiles) {
    if (test_programs::run("/bin/sh", {"-c", "command -v ccache && command -v cc"}, root).status !=
        0) {
        GTEST_SKIP() << "no ccache or no C compiler";
    }
    make_repository();
    // Each order on a cache of its own: the first job compiles the unit, the second hits it.
    for (const bool kept_first : {true, false}) {
        SCOPED_TRACE(kept_first ? "kept build folder first" : "fresh build first");
        const fs::path cache = root / (kept_first ? "cache-kept-first" : "cache-fresh-first");
        const fs::path kept = root / (kept_first ? "kept-a" : "kept-b");
        const std::vector<std::string> env = {"TMPDIR=" + (root / "tmp").string(),
                                              "CCACHE_DIR=" + cache.string(), "FAKE_C_UNIT=1",
                                              "CCACHE_CONFIGPATH=/dev/null"};
        for (const bool with_kept : {kept_first, !kept_first}) {
            std::vector<std::string> args = {(root / "reskins" / "zoo").string(), "--builds-dir",
                                             (root / "builds").string(), "--out",
                                             (root / "out").string()};
            if (with_kept) {
                args.insert(args.end(), {"--build-dir", kept.string()});
            }
            const test_programs::run_result run =
                test_programs::spawn((root / "repo" / "scripts" / "build-reskin.sh").string(), args,
                                     root, {}, env)
                    .wait(std::chrono::minutes(2));
            ASSERT_EQ(run.status, 0) << run.err;
        }
        // Counted over both jobs: one compile, one hit.
        const std::string printed =
            "\n" + test_programs::spawn(
                       "/usr/bin/env", {"ccache", "--print-stats"}, root, {},
                       {"CCACHE_DIR=" + cache.string(), "CCACHE_CONFIGPATH=/dev/null"}, "stats")
                       .wait()
                       .out;
        const auto count = [&printed](const std::string& key) {
            const std::size_t at = printed.find("\n" + key + "\t");
            return at == std::string::npos ? -1 : std::stoi(printed.substr(at + key.size() + 2));
        };
        EXPECT_EQ(count("cache_miss"), 1) << printed;
        EXPECT_EQ(count("direct_cache_hit") + count("preprocessed_cache_hit"), 1) << printed;
    }
}

TEST_F(build_reskin_line, a_job_that_fails_after_its_images_lists_no_file) {
    // The images are made in the worktree, and reach --out only when the whole line passed.
    make_repository();
    const test_programs::run_result run = job({"FAKE_FAIL=icons"});
    EXPECT_EQ(run.status, 3) << run.err;
    const nlohmann::json summary = nlohmann::json::parse(run.out);
    EXPECT_EQ(summary["failed_step"], "icons");
    EXPECT_EQ(summary["files"], nlohmann::json::array());
    EXPECT_FALSE(fs::exists(root / "out" / "zoo"));
}

TEST_F(build_reskin_line, a_fetch_list_that_writes_outside_the_data_path_fails_the_job) {
    make_repository();
    std::ofstream(root / "reskins" / "zoo" / "fetch.json") << "{}";
    struct fetch_case {
        std::string writes;   // what the stand-in fetch-files does
        std::string outside;  // the path the job names, under its folder; empty: the job passes
    };
    const std::vector<fetch_case> cases = {
        {"mkdir -p \"$data/sub\" && : >\"$data/sub/in.txt\" && : >\"$TMPDIR/scratch\"", ""},
        {": >\"$data/../escaped.txt\"", "/source/escaped.txt"},
        {": >\"$TMPDIR/../beside-tmp.txt\"", "/beside-tmp.txt"},
        {"mkdir \"$data/../../new-folder\"", "/new-folder"},
        {"rm \"$data/../CMakeLists.txt\"", "/source"},
    };
    for (const fetch_case& c : cases) {
        const test_programs::run_result run = job({"FAKE_FETCH=" + c.writes});
        const nlohmann::json summary = nlohmann::json::parse(run.out, nullptr, false);
        if (c.outside.empty()) {
            EXPECT_EQ(run.status, 0) << c.writes << "\n" << run.err;
            continue;
        }
        EXPECT_EQ(run.status, 1) << c.writes << "\n" << run.err;
        EXPECT_EQ(summary.value("failed_step", ""), "fetch-files") << c.writes;
        EXPECT_NE(run.err.find("fetch-files: zoo's fetch list wrote outside the data path"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find(c.outside + "\n"), std::string::npos) << c.writes << "\n" << run.err;
        EXPECT_TRUE(fs::is_empty(root / "tmp"));
    }
}

TEST_F(build_reskin_line, key_store_data_comes_from_the_environment_when_the_reskin_holds_none) {
    make_repository();
    const std::string secret =
        R"({"keystore_pass":"env-store-secret","keyalias_pass":"env-alias-secret","alias_name":"zoo"})";
    const std::string own =
        R"({"keystore_pass":"own-store-secret","keyalias_pass":"","alias_name":"zoo"})";
    const fs::path file = root / "reskins" / "zoo" / "key_stroe_data.js";
    struct case_t {
        std::string what;
        std::optional<std::string> in_folder;  // the reskin's own file, or none
        std::string read;                      // what check and load are given
    };
    const std::vector<case_t> cases = {
        {"no file", std::nullopt, secret + "\n"},
        {"a file without passwords",
         R"({"keystore_pass": "", "keyalias_pass": "", "alias_name": "zoo"})", secret + "\n"},
        {"a file with its own password", own, own},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file);
        if (c.in_folder) {
            std::ofstream(file) << *c.in_folder;
        }
        const fs::path saw = root / ("saw-" + std::to_string(&c - cases.data()));
        const test_programs::run_result run =
            job({"RESKIN_KEYSTORE_DATA=" + secret, "FAKE_SAW=" + saw.string()});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(test_programs::read_all(saw.string() + ".check"), c.read);
        EXPECT_EQ(test_programs::read_all(saw.string() + ".load"), c.read);
        // The reskin's folder is left as it was; the passwords are never printed, and the
        // private copy goes with the job.
        if (c.in_folder) {
            EXPECT_EQ(test_programs::read_all(file), *c.in_folder);
        } else {
            EXPECT_FALSE(fs::exists(file)) << "no file is made in the reskin's folder";
        }
        for (const std::string& shown : {run.out, run.err}) {
            EXPECT_EQ(shown.find("env-store-secret"), std::string::npos) << shown;
        }
        EXPECT_TRUE(fs::is_empty(root / "tmp"));
    }
    // The secret a CI keeps a reskin's key store data under: its name upper case, '-' as '_'.
    for (const auto& [name, secret_name] :
         {std::pair{"zoo", "KEYSTORE_ZOO"}, {"Meadow-2_b", "KEYSTORE_MEADOW_2_B"}}) {
        const test_programs::run_result named =
            test_programs::run(script, {"--keystore-secret", name}, root);
        EXPECT_EQ(named.status, 0) << named.err;
        EXPECT_EQ(named.out, std::string(secret_name) + "\n");
    }
    EXPECT_EQ(test_programs::run(script, {"--keystore-secret", "-h"}, root).status, 2);
}

TEST_F(build_reskin_line, a_missing_program_is_one_line_naming_it_and_its_package_list) {
    make_repository();
    // A PATH of links to every program of the machine but the ones each case takes away.
    struct missing_case {
        std::vector<std::string> missing;
        bool web;
        std::vector<std::string> lines;
    };
    const std::vector<missing_case> cases = {
        {{"zip"},
         true,
         {"build-reskin.sh: zip is missing (the web step runs it): scripts/install-deps.sh line "
          "installs it, from scripts/packages-line.txt"}},
        {{"zip"}, false, {}},
        {{"cmake", "emcc"},
         true,
         {"build-reskin.sh: cmake is missing (the build-tool step runs it): "
          "scripts/install-deps.sh "
          "game installs it, from scripts/packages-game.txt",
          "build-reskin.sh: emcc is missing (the web step runs it): scripts/web/install.sh "
          "installs it, from scripts/packages-web.txt"}},
    };
    for (const missing_case& c : cases) {
        const fs::path bin = root / "bin";
        fs::remove_all(bin);
        fs::remove_all(root / "builds");
        fs::create_directories(bin);
        for (const char* dir : {"/usr/local/bin", "/usr/bin"}) {
            std::error_code code;
            for (const auto& entry : fs::directory_iterator(dir, code)) {
                const std::string program = entry.path().filename().string();
                if (std::find(c.missing.begin(), c.missing.end(), program) == c.missing.end() &&
                    !fs::exists(fs::symlink_status(bin / program))) {
                    fs::create_symlink(entry.path(), bin / program);
                }
            }
        }
        std::vector<std::string> env = {"PATH=" + bin.string(), "TMPDIR=" + (root / "tmp").string(),
                                        "RESKIN_CCACHE=0"};
        // Both ways in: the check alone, as the workflow runs it before reserving a number, and
        // the job itself, which stops before it takes its folder.
        std::vector<std::string> preflight = {"--preflight"};
        std::vector<std::string> whole = {(root / "reskins" / "zoo").string(), "--builds-dir",
                                          (root / "builds").string()};
        if (c.web) {
            preflight.push_back("--web");
            whole.push_back("--web");
        }
        for (const auto& args : {preflight, whole}) {
            const test_programs::run_result run =
                test_programs::spawn((root / "repo" / "scripts" / "build-reskin.sh").string(), args,
                                     root, {}, env)
                    .wait(std::chrono::minutes(1));
            std::string expected;
            for (const std::string& line : c.lines) {
                expected += line + "\n";
            }
            if (c.lines.empty()) {
                if (args == preflight) {
                    EXPECT_EQ(run.status, 0) << run.err;
                    EXPECT_EQ(run.err, "");
                }
                continue;
            }
            EXPECT_EQ(run.status, 127) << args[0] << "\n" << run.err;
            EXPECT_EQ(run.err, expected) << args[0];
            EXPECT_EQ(run.out, "");
            // No number was taken.
            EXPECT_FALSE(fs::exists(root / "builds")) << args[0];
        }
    }
    EXPECT_TRUE(fs::is_empty(root / "tmp"));
}

}  // namespace
