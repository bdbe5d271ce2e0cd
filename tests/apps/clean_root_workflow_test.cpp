// The workflows as CI really runs them: each job's own steps, from its install steps on, in a
// clean Debian 12 minbase root made by debootstrap, what a fresh `container: debian:12` starts
// from. A reskin job runs whole, web bundle included; the suite's web job runs its installs.
// The caches a runner restores (the compile cache, the web libraries, npm's) are this
// machine's, bind-mounted where the workflow restores them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/testing/program_runner.hpp"
#include "tests/apps/workflow_yaml.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path source_dir = fs::path(MEMORY_SOURCE_ASSETS).parent_path();

std::string home() {
    const char* value = std::getenv("HOME");
    return value != nullptr && *value != '\0' ? value : "/root";
}

/// What a program prints, without its last line break.
std::string output_of(const std::string& program, const std::vector<std::string>& args,
                      const fs::path& dir) {
    std::string out = test_programs::run(program, args, dir).out;
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

class clean_root_end_to_end : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "skipped: a clean root is made by debootstrap and entered by chroot, "
                            "which need root (CI's containers run as root)";
        }
        ASSERT_TRUE(fs::exists("/usr/sbin/debootstrap"))
            << "debootstrap is missing: scripts/install-deps.sh test installs it";
        std::string name = (fs::temp_directory_path() / "clean_root_XXXXXX").string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        scratch = name;
        fs::create_directories(scratch / "steps");
        fs::create_directories(scratch / "work");
    }
    void TearDown() override {
        if (scratch.empty()) {
            return;
        }
        // The runner undoes its mounts itself; a mount left would make the removal below reach
        // into a cache, so the folder is then kept and the test fails.
        const std::string mounts = test_programs::read_all("/proc/self/mountinfo");
        if (mounts.find(" " + scratch.string()) != std::string::npos) {
            ADD_FAILURE() << "mounts left under " << scratch << "; kept it";
            return;
        }
        std::error_code code;
        fs::remove_all(scratch, code);
    }

    /// The project as a fresh clone would hold it (the files git tracks or would track, as
    /// they stand), with the reskin meadow in reskins/, as the bare repository origin.git.
    void make_origin() {
        const fs::path stage = scratch / "stage";
        fs::create_directories(stage);
        const test_programs::run_result copy =
            test_programs::run("/bin/sh",
                               {"-c",
                                "git -C \"$0\" ls-files -z --cached --others --exclude-standard | "
                                "(cd \"$0\" && tar --null -T - -cf -) | tar -xf - -C \"$1\"",
                                source_dir.string(), stage.string()},
                               scratch);
        ASSERT_EQ(copy.status, 0) << copy.err;
        const test_programs::run_result reskin = test_programs::run(
            (source_dir / "tests" / "fixtures" / "reskins" / "make-reskin-folder.sh").string(),
            {(source_dir / "tests" / "fixtures" / "reskins" / "meadow").string(),
             (stage / "reskins").string()},
            scratch);
        ASSERT_EQ(reskin.status, 0) << reskin.err;
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"-C", stage.string(), "init", "-q", "-b", "main"},
                 {"-C", stage.string(), "add", "-A"},
                 {"-C", stage.string(), "-c", "user.name=t", "-c", "user.email=t@localhost",
                  "commit", "-q", "-m", "the project"},
                 {"clone", "-q", "--bare", stage.string(),
                  (scratch / "steps" / "origin.git").string()}}) {
            const test_programs::run_result git = test_programs::run("/usr/bin/git", args, scratch);
            ASSERT_EQ(git.status, 0) << git.err;
        }
    }

    /// The host folder that stands for a cache the workflow restores at `path`.
    static std::string host_cache(const std::string& path) {
        const char* xdg = std::getenv("XDG_CACHE_HOME");
        const std::string cache_home = xdg != nullptr && *xdg != '\0' ? xdg : home() + "/.cache";
        if (path.ends_with("/web-libs")) {
            const char* set = std::getenv("MEMORY_WEB_LIBS");
            return set != nullptr && *set != '\0' ? set : cache_home + "/memory-game/web-libs";
        }
        if (path == "~/.npm") {
            return home() + "/.npm";
        }
        if (path.find("ccache") != std::string::npos) {
            return output_of("/usr/bin/ccache", {"-k", "cache_dir"}, "/");
        }
        return "";
    }

    /// Whether a step's `if` holds in the matrix entry `matrix`, as the service reads it.
    static bool holds(const json& step, const std::map<std::string, std::string>& matrix) {
        if (!step.contains("if")) {
            return true;
        }
        const std::string condition = step["if"];
        if (condition == "always()") {
            return true;
        }
        if (condition == "failure()") {
            return false;
        }
        // matrix.NAME == 'VALUE', read by hand: g++ 12 warns inside <regex> in the asan build.
        const std::string prefix = "matrix.", middle = " == '";
        const std::size_t at = condition.find(middle);
        if (condition.starts_with(prefix) && at != std::string::npos && condition.ends_with("'") &&
            condition.size() >= at + middle.size() + 1) {
            const std::string name = condition.substr(prefix.size(), at - prefix.size());
            const std::string value =
                condition.substr(at + middle.size(), condition.size() - at - middle.size() - 1);
            if (!name.empty() && value.find('\'') == std::string::npos) {
                const auto it = matrix.find(name);
                return it != matrix.end() && it->second == value;
            }
        }
        ADD_FAILURE() << "a condition this test does not read: " << condition;
        return false;
    }

    /// Writes the steps of `job` for the matrix entry `matrix` as the runner reads them, up to
    /// (not including) the step named `stop_at`; then `extra` as one more step.
    void write_steps(const json& job, const std::map<std::string, std::string>& matrix,
                     const std::string& stop_at, const std::string& extra) {
        const fs::path steps = scratch / "steps";
        std::ofstream mounts(steps / "mounts");
        int number = 0;
        const auto base = [&]() {
            std::ostringstream name;
            name << std::setw(2) << std::setfill('0') << ++number;
            return steps / name.str();
        };
        const std::string max_size = output_of("/usr/bin/ccache", {"-k", "max_size"}, "/");
        for (const json& step : job["steps"]) {
            if (!stop_at.empty() && step.value("name", "") == stop_at) {
                break;
            }
            if (!holds(step, matrix)) {
                continue;
            }
            const std::string uses = step.value("uses", "");
            if (uses.starts_with("actions/checkout@")) {
                std::ofstream(base().string() + ".checkout").flush();
            } else if (uses.starts_with("actions/cache@")) {
                const std::string path = step["with"]["path"];
                const std::string host = host_cache(path);
                ASSERT_FALSE(host.empty()) << "a cache this test can't stand in for: " << path;
                mounts << host << " "
                       << (path.starts_with("~/") ? "/root/" + path.substr(2)
                                                  : "$GITHUB_WORKSPACE/" + path)
                       << "\n";
            } else if (step.contains("run")) {
                const fs::path at = base();
                std::ofstream(at.string() + ".run") << step["run"].get<std::string>() << "\n";
                std::ofstream(at.string() + ".name") << step.value("name", "");
                std::ofstream env(at.string() + ".env");
                // Held while iterated: items() of a temporary would outlive it.
                const json variables = step.value("env", json::object());
                for (const auto& [key, value] : variables.items()) {
                    std::string text = value.is_string() ? value.get<std::string>() : value.dump();
                    for (const auto& [variable, entry] : matrix) {
                        const std::string expression = "${{ matrix." + variable + " }}";
                        for (std::size_t found;
                             (found = text.find(expression)) != std::string::npos;) {
                            text.replace(found, expression.size(), entry);
                        }
                    }
                    // The chunk's numbers job does not run here: its output is empty, and the
                    // job reserves its own number, as a job run by hand does.
                    const std::string chunk_numbers = "${{ needs.numbers.outputs.numbers }}";
                    if (text == chunk_numbers) {
                        text.clear();
                    }
                    // No token and no secret here: a runner without them leaves the variable
                    // out (the remote is a path, which takes none; a reskin's key store data
                    // is its own file).
                    if (text == "${{ github.token }}" || text.starts_with("${{ secrets")) {
                        continue;
                    }
                    ASSERT_EQ(text.find("${{"), std::string::npos) << key << ": " << text;
                    // The compile cache is this machine's: its own size limit stays.
                    env << key << "=" << (key == "CCACHE_MAXSIZE" ? max_size : text) << "\n";
                }
            }
        }
        if (!extra.empty()) {
            const fs::path at = base();
            std::ofstream(at.string() + ".run") << extra;
            std::ofstream(at.string() + ".name") << "the test's own check";
            std::ofstream(at.string() + ".env").flush();
        }
    }

    /// Runs the written steps in a fresh root; the packages apt downloads are kept between runs
    /// in the machine's cache folder (apt checks each against the signed index it fetches).
    test_programs::run_result run_steps() {
        test_programs::run_result run =
            test_programs::spawn(
                (source_dir / "tests" / "apps" / "clean_root" / "run-steps.sh").string(),
                {(scratch / "steps").string(), (scratch / "work").string()}, scratch, {},
                {"CLEAN_ROOT_APT_ARCHIVES=" + home() +
                 "/.cache/memory-game/clean-root/apt-archives"})
                .wait(std::chrono::minutes(55));
        const std::string mounts = test_programs::read_all("/proc/self/mountinfo");
        EXPECT_EQ(mounts.find(" " + (scratch / "work").string()), std::string::npos)
            << "the runner left mounts";
        return run;
    }

    fs::path scratch;
};

TEST_F(clean_root_end_to_end, a_reskin_job_passes_from_its_install_steps_on_in_a_clean_root) {
    make_origin();
    const json workflow = test_workflows::workflow("reskin-chunk.yml");
    ASSERT_TRUE(workflow.is_object());
    // After the job's own steps: the passed build is recorded in origin's numbers, at the
    // commit the job built, and the web bundle's page carries the reskin's name.
    write_steps(workflow["jobs"]["reskin"], {{"reskin", "meadow"}}, "",
                "record=$(git --git-dir=/origin.git show reskin-builds:meadow/data.json)\n"
                "built=$(git rev-parse HEAD)\n"
                "[ \"$record\" = "
                "\"{\\\"last_build_number\\\":1,\\\"last_success\\\":\\\"$built\\\"}\" ] || "
                "{ echo \"the record is $record\" >&2; exit 1; }\n"
                // The web page is the reskin's own app: its title is the app's name.
                "python3 -c 'import glob, sys, zipfile; z = "
                "zipfile.ZipFile(glob.glob(\"line/out/meadow/apks/*-web.zip\")[0]); "
                "page = z.read(\"index.html\").decode(); "
                "sys.exit(0 if \"<title>Memory Meadow</title>\" in page else \"title: \" + "
                "page[page.find(\"<title>\"):][:60])'\n");
    const test_programs::run_result run = run_steps();
    ASSERT_EQ(run.status, 0) << run.err.substr(run.err.size() > 20000 ? run.err.size() - 20000 : 0);
    std::istringstream lines(run.out);
    json summary;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("{\"reskin\":")) {
            summary = json::parse(line);
        }
    }
    ASSERT_TRUE(summary.is_object()) << run.out;
    EXPECT_EQ(summary["status"], "ok");
    EXPECT_EQ(summary["build_id"], 1);
    bool web_bundle = false;
    for (const json& file : summary["files"]) {
        web_bundle = web_bundle || file.get<std::string>().ends_with("-web.zip");
    }
    EXPECT_TRUE(web_bundle) << summary.dump();
    // The runner's times, for the record of what a clean job costs.
    const auto took = run.err.rfind("== the steps took");
    std::cerr << (took == std::string::npos ? std::string() : run.err.substr(took));
}

TEST_F(clean_root_end_to_end, the_suites_web_job_installs_what_its_build_runs_in_a_clean_root) {
    make_origin();
    const json workflow = test_workflows::workflow("tests.yml");
    ASSERT_TRUE(workflow.is_object());
    // Its installs: the steps before the build, and the web build's own install script, which
    // ./test.sh --only web runs first; then what the build needs is there, deb-src entry too.
    write_steps(
        workflow["jobs"]["test"], {{"preset", "web"}}, "Build and test",
        "scripts/web/install.sh\n"
        "for program in emcc emcmake node npm chromium dpkg-source ccache cmake ninja "
        "python3; do command -v \"$program\" >/dev/null || { echo \"no $program\" >&2; exit 1; }; "
        "done\n"
        "apt-cache showsrc zlib | grep -q '^Package: zlib'\n");
    const test_programs::run_result run = run_steps();
    EXPECT_EQ(run.status, 0) << run.err.substr(run.err.size() > 20000 ? run.err.size() - 20000 : 0);
}

}  // namespace
