// ci/github/reskins.yml and reskin-chunk.yml: the listing splits the reskins into chunks a
// matrix can hold, each reskin's job reserves its number in the repository and then runs the
// line's one script, and one compile cache serves every reskin.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/apps/workflow_yaml.hpp"

namespace {

using nlohmann::json;
using test_workflows::steps_running;
using test_workflows::steps_using;
using test_workflows::without_variables;

/// The words of a one-line command, split on spaces (the commands checked here quote nothing
/// but a "$VARIABLE" word).
std::vector<std::string> words(const std::string& command) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < command.size();) {
        const std::size_t end = std::min(command.find(' ', at), command.size());
        if (end > at) {
            out.push_back(command.substr(at, end - at));
        }
        at = end + 1;
    }
    return out;
}

/// The word after `option` in `command`, or "" when the option is absent.
std::string option_value(const std::string& command, const std::string& option) {
    const std::vector<std::string> w = words(command);
    const auto at = std::find(w.begin(), w.end(), option);
    return at == w.end() || at + 1 == w.end() ? "" : *(at + 1);
}

/// A step's run text holds one command and no shell syntax once its variables are out.
void expect_one_plain_command(const std::string& run, const std::vector<std::string>& variables) {
    EXPECT_EQ(without_variables(run, variables).find_first_of("\n;&|`$<>{}()"), std::string::npos)
        << run;
}

TEST(reskins_workflow, the_listing_script_chunks_the_reskins_and_each_chunk_calls_the_reskin_job) {
    const json root = test_workflows::workflow("reskins.yml");
    ASSERT_TRUE(root.is_object());
    // Read as YAML 1.2, as the service reads it: "on" is a key, not a boolean.
    EXPECT_EQ(root["on"]["push"]["branches"], json::array({"main"}));

    const json& list = root["jobs"]["list"];
    const std::vector<json> listing = steps_running(list, "scripts/list-reskins.sh");
    ASSERT_EQ(listing.size(), 1u);
    const std::string run = listing[0]["run"];
    EXPECT_EQ(listing[0]["id"], "list");
    // The commit before the push comes in as a variable, and the lines go to the job's outputs.
    EXPECT_EQ(listing[0]["env"]["BEFORE"], "${{ github.event.before }}");
    EXPECT_TRUE(run.starts_with("scripts/list-reskins.sh --since \"$BEFORE\" ")) << run;
    EXPECT_TRUE(run.ends_with(" >> \"$GITHUB_OUTPUT\"")) << run;
    const std::string command = run.substr(0, run.find(" >> "));
    expect_one_plain_command(command, {"$BEFORE"});
    const std::string chunk_size = option_value(command, "--chunk-size");
    ASSERT_FALSE(chunk_size.empty()) << run;
    EXPECT_LE(std::stoi(chunk_size), 256) << "a job matrix holds at most 256 jobs";
    // A reskin whose last build did not pass is listed again: the records are the numbers'.
    EXPECT_EQ(option_value(command, "--builds-branch"), "reskin-builds") << run;
    EXPECT_EQ(option_value(command, "--fetch"), "origin") << run;
    for (const char* output : {"count", "chunks", "chunk_indexes"}) {
        EXPECT_EQ(list["outputs"][output], std::string("${{ steps.list.outputs.") + output + " }}");
    }

    // One call of the reskin workflow a chunk, none at all when there is nothing to build.
    const json& reskins = root["jobs"]["reskins"];
    EXPECT_EQ(reskins["needs"], "list");
    EXPECT_EQ(reskins["if"], "needs.list.outputs.count != '0'");
    EXPECT_EQ(reskins["strategy"]["matrix"]["chunk"],
              "${{ fromJSON(needs.list.outputs.chunk_indexes) }}");
    EXPECT_EQ(reskins["strategy"]["fail-fast"], false);
    EXPECT_EQ(reskins["uses"], "./.github/workflows/reskin-chunk.yml");
    // The reskins' key store secrets reach the called workflow.
    EXPECT_EQ(reskins.value("secrets", ""), "inherit");
    EXPECT_EQ(reskins["with"]["reskins"],
              "${{ toJSON(fromJSON(needs.list.outputs.chunks)[matrix.chunk]) }}");
    // The called job pushes the build numbers: the call grants it.
    EXPECT_EQ(reskins["permissions"]["contents"], "write");

    const json chunk = test_workflows::workflow("reskin-chunk.yml");
    ASSERT_TRUE(chunk.is_object());
    const json& input = chunk["on"]["workflow_call"]["inputs"]["reskins"];
    EXPECT_EQ(input["type"], "string");
    EXPECT_EQ(input["required"], true);
}

TEST(reskins_workflow, the_reskin_job_runs_exactly_the_line_script_once_a_reskin) {
    const json root = test_workflows::workflow("reskin-chunk.yml");
    ASSERT_TRUE(root.is_object());
    ASSERT_TRUE(root["jobs"].contains("reskin"));
    const json& reskin = root["jobs"]["reskin"];
    EXPECT_EQ(reskin["strategy"]["matrix"]["reskin"], "${{ fromJSON(inputs.reskins) }}");
    EXPECT_EQ(reskin["strategy"]["fail-fast"], false);
    EXPECT_EQ(reskin["concurrency"]["group"], "reskin-${{ matrix.reskin }}");
    EXPECT_EQ(reskin["concurrency"]["cancel-in-progress"], false);

    const std::vector<json> line_runs = steps_running(reskin, "build-reskin.sh \"reskins/");
    ASSERT_EQ(line_runs.size(), 1u);
    const std::string run = line_runs[0]["run"];
    // The reskin's name comes in as a variable: pasted into the text, a folder's name would be
    // shell code.
    EXPECT_EQ(line_runs[0]["env"]["RESKIN"], "${{ matrix.reskin }}");
    // One command, the script itself, and nothing else in that step.
    EXPECT_TRUE(run.starts_with("scripts/build-reskin.sh \"reskins/$RESKIN\" ")) << run;
    expect_one_plain_command(run, {"$RESKIN"});
    EXPECT_FALSE(option_value(run, "--builds-dir").empty()) << run;
    EXPECT_FALSE(option_value(run, "--out").empty()) << run;
    // A build folder kept per reskin is what made the caches too big for 500 reskins: the
    // compile cache is shared instead.
    EXPECT_EQ(run.find("--build-dir"), std::string::npos) << run;
    // Every reskin gets its web bundle too.
    EXPECT_NE(run.find(" --web"), std::string::npos) << run;
    for (const char* action :
         {"actions/checkout@v4", "actions/cache@v4", "actions/upload-artifact@v4"}) {
        EXPECT_FALSE(steps_using(reskin, action).empty()) << action;
    }
    const std::vector<json> uploads = steps_using(reskin, "actions/upload-artifact@v4");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0]["with"]["path"], "line/out/${{ matrix.reskin }}");
    EXPECT_EQ(uploads[0]["with"]["name"], "reskin-${{ matrix.reskin }}");
}

TEST(reskins_workflow, the_build_number_is_reserved_in_the_repository_before_the_build) {
    const json root = test_workflows::workflow("reskin-chunk.yml");
    ASSERT_TRUE(root.is_object());
    const json& reskin = root["jobs"]["reskin"];
    const json& steps = reskin["steps"];
    std::ptrdiff_t reserve_at = -1;
    std::ptrdiff_t build_at = -1;
    std::ptrdiff_t preflight_at = -1;
    std::ptrdiff_t install_at = -1;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::string run = steps[i].value("run", "");
        // Recording a passed build, after it, reserves nothing.
        if (run.find("reserve-build-number.sh") != std::string::npos &&
            run.find("--succeeded") == std::string::npos) {
            EXPECT_EQ(reserve_at, -1) << "one reservation a job";
            reserve_at = static_cast<std::ptrdiff_t>(i);
        }
        if (run.find("build-reskin.sh \"reskins/") != std::string::npos) {
            build_at = static_cast<std::ptrdiff_t>(i);
        }
        if (run.find("build-reskin.sh --preflight") != std::string::npos) {
            preflight_at = static_cast<std::ptrdiff_t>(i);
            EXPECT_EQ(run, "scripts/build-reskin.sh --preflight --web");
        }
        if (run.find("install-deps.sh") != std::string::npos) {
            install_at = static_cast<std::ptrdiff_t>(i);
        }
    }
    ASSERT_GE(reserve_at, 0);
    ASSERT_GE(build_at, 0);
    EXPECT_LT(reserve_at, build_at) << "the number is taken before the build";
    // A machine that lacks a program the job runs fails before it uses up a number.
    EXPECT_LT(install_at, preflight_at);
    EXPECT_GE(preflight_at, 0);
    EXPECT_LT(preflight_at, reserve_at) << "the programs are checked before the number is taken";

    const json& reserve = steps[static_cast<std::size_t>(reserve_at)];
    const std::string run = reserve["run"];
    const std::string build_run = steps[static_cast<std::size_t>(build_at)]["run"];
    EXPECT_EQ(reserve["env"]["RESKIN"], "${{ matrix.reskin }}");
    EXPECT_TRUE(run.starts_with("scripts/reserve-build-number.sh \"$RESKIN\" ")) << run;
    expect_one_plain_command(run, {"$RESKIN", "$NUMBERS"});
    // The number the chunk reserved for it, else one of its own.
    EXPECT_EQ(reserve["env"]["NUMBERS"], "${{ needs.numbers.outputs.numbers }}");
    EXPECT_EQ(option_value(run, "--numbers"), "\"$NUMBERS\"");
    EXPECT_EQ(option_value(run, "--branch"), "reskin-builds");
    // The checkout's own repository and remote, whose credentials the push uses.
    EXPECT_EQ(option_value(run, "--remote"), "origin");
    EXPECT_EQ(option_value(run, "--repo"), ".");
    // The builds folder the reservation fills is the one the build's update-version reads.
    EXPECT_FALSE(option_value(run, "--builds-dir").empty()) << run;
    EXPECT_EQ(option_value(run, "--builds-dir"), option_value(build_run, "--builds-dir"));
    EXPECT_EQ(reskin["permissions"]["contents"], "write");

    // No cache holds build numbers any more: an evicted or unrestored cache restarted them.
    for (const json& cache : steps_using(reskin, "actions/cache@v4")) {
        EXPECT_NE(cache["with"]["path"], option_value(run, "--builds-dir"));
    }
}

TEST(reskins_workflow, the_chunk_reserves_every_number_in_one_push_before_its_jobs) {
    const json root = test_workflows::workflow("reskin-chunk.yml");
    ASSERT_TRUE(root.is_object());
    const json& numbers = root["jobs"]["numbers"];
    const json& reskin = root["jobs"]["reskin"];
    EXPECT_EQ(reskin["needs"], "numbers");
    // The jobs run when the chunk's reservation failed too, each reserving its own number.
    EXPECT_EQ(reskin["if"], "${{ !cancelled() }}");
    EXPECT_EQ(numbers["permissions"]["contents"], "write");
    EXPECT_EQ(numbers["outputs"]["numbers"], "${{ steps.reserve.outputs.numbers }}");
    const std::vector<json> reserving = steps_running(numbers, "reserve-build-number.sh --chunk");
    ASSERT_EQ(reserving.size(), 1u);
    const json& step = reserving[0];
    EXPECT_EQ(step["id"], "reserve");
    EXPECT_EQ(step["env"]["RESKINS"], "${{ inputs.reskins }}");
    const std::string run = step["run"];
    // The names go through a file, never pasted into the script's text.
    EXPECT_EQ(run.find("${{"), std::string::npos) << run;
    EXPECT_NE(run.find("printf '%s' \"$RESKINS\" > \"$RUNNER_TEMP/chunk.json\""), std::string::npos)
        << run;
    EXPECT_NE(run.find("--chunk \"$RUNNER_TEMP/chunk.json\" --repo . --remote origin --branch "
                       "reskin-builds)"),
              std::string::npos)
        << run;
    EXPECT_NE(run.find("echo \"numbers=$numbers\" >> \"$GITHUB_OUTPUT\""), std::string::npos)
        << run;
    EXPECT_TRUE(test_workflows::installs(numbers, "git"));
}

TEST(reskins_workflow, no_checkout_keeps_a_token_and_only_the_numbers_steps_are_given_one) {
    const std::string token = "${{ github.token }}";
    for (const char* file : {"reskins.yml", "reskin-chunk.yml", "tests.yml"}) {
        SCOPED_TRACE(file);
        const json root = test_workflows::workflow(file);
        ASSERT_TRUE(root.is_object());
        for (const auto& [job_name, job] : root["jobs"].items()) {
            SCOPED_TRACE(job_name);
            for (const json& checkout : steps_using(job, "actions/checkout@v4")) {
                EXPECT_EQ(checkout.value("with", json::object()).value("persist-credentials", true),
                          false);
            }
            for (const json& step : job.value("steps", json::array())) {
                const std::string run = step.value("run", "");
                const json env = step.value("env", json::object());
                // A token or a secret reaches a step by its environment, never by its text.
                EXPECT_EQ(run.find("github.token"), std::string::npos) << run;
                EXPECT_EQ(run.find("secrets."), std::string::npos) << run;
                for (const auto& [key, value] : env.items()) {
                    const std::string text = value.is_string() ? value.get<std::string>() : "";
                    if (text.find("token") == std::string::npos &&
                        text.find("secrets") == std::string::npos) {
                        continue;
                    }
                    // The write token goes to the steps of the build numbers alone (and the
                    // listing's read token to the listing); a key store secret to the build.
                    if (key == "GITHUB_TOKEN") {
                        EXPECT_EQ(text, token);
                        const bool numbers = run.starts_with("scripts/reserve-build-number.sh ") ||
                                             run.find("scripts/reserve-build-number.sh --chunk") !=
                                                 std::string::npos;
                        const bool listing = run.starts_with("scripts/list-reskins.sh ") &&
                                             !job.contains("permissions");
                        EXPECT_TRUE(numbers || listing) << run;
                    } else {
                        EXPECT_EQ(key, "RESKIN_KEYSTORE_DATA") << text;
                        EXPECT_EQ(text, "${{ secrets[steps.keystore.outputs.name] }}");
                        EXPECT_TRUE(run.starts_with("scripts/build-reskin.sh \"reskins/")) << run;
                    }
                }
            }
        }
    }
    // The listing's job reads the repository only.
    EXPECT_EQ(test_workflows::workflow("reskins.yml")["permissions"]["contents"], "read");
}

TEST(reskins_workflow, a_passed_build_is_recorded_and_the_key_store_secret_named_by_the_job) {
    const json root = test_workflows::workflow("reskin-chunk.yml");
    ASSERT_TRUE(root.is_object());
    const json& steps = root["jobs"]["reskin"]["steps"];
    std::ptrdiff_t keystore_at = -1, build_at = -1, upload_at = -1, passed_at = -1;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::string run = steps[i].value("run", "");
        const auto at = static_cast<std::ptrdiff_t>(i);
        if (steps[i].value("id", "") == "keystore") {
            keystore_at = at;
            EXPECT_EQ(steps[i]["env"]["RESKIN"], "${{ matrix.reskin }}");
            EXPECT_EQ(run,
                      "echo \"name=$(scripts/build-reskin.sh --keystore-secret \"$RESKIN\")\" "
                      ">> \"$GITHUB_OUTPUT\"");
        }
        if (run.starts_with("scripts/build-reskin.sh \"reskins/")) {
            build_at = at;
            EXPECT_EQ(steps[i].value("env", json::object()).value("RESKIN_KEYSTORE_DATA", ""),
                      "${{ secrets[steps.keystore.outputs.name] }}");
        }
        if (steps[i].value("uses", "") == "actions/upload-artifact@v4") {
            upload_at = at;
        }
        if (run.find("--succeeded") != std::string::npos) {
            passed_at = at;
            EXPECT_EQ(run,
                      "scripts/reserve-build-number.sh \"$RESKIN\" --succeeded HEAD --repo . "
                      "--remote origin --branch reskin-builds");
            EXPECT_EQ(steps[i]["env"]["RESKIN"], "${{ matrix.reskin }}");
            // Only when everything before it passed, the default.
            EXPECT_FALSE(steps[i].contains("if"));
        }
    }
    ASSERT_GE(keystore_at, 0);
    EXPECT_LT(keystore_at, build_at);
    EXPECT_LT(build_at, upload_at);
    EXPECT_LT(upload_at, passed_at) << "a build passes once its output is kept";
}

TEST(reskins_workflow, one_compile_cache_serves_every_reskin_and_job) {
    const json root = test_workflows::workflow("reskin-chunk.yml");
    ASSERT_TRUE(root.is_object());
    const json& reskin = root["jobs"]["reskin"];
    std::vector<json> caches;
    std::vector<json> web_libraries;
    std::vector<json> npm;
    for (const json& cache : steps_using(reskin, "actions/cache@v4")) {
        const std::string path = cache["with"]["path"];
        (path.find("web-libs") != std::string::npos ? web_libraries
         : path == "~/.npm"                         ? npm
                                                    : caches)
            .push_back(cache);
    }
    ASSERT_EQ(caches.size(), 1u) << "one compile cache";
    // The browser tests' client, by its lock file: the web step's npm finds it offline.
    ASSERT_EQ(npm.size(), 1u);
    EXPECT_EQ(npm[0]["with"]["key"], "npm-${{ hashFiles('web/tests/package-lock.json') }}");
    // The web bundle's libraries are kept by their versions alone: the same for every reskin.
    ASSERT_EQ(web_libraries.size(), 1u);
    EXPECT_EQ(web_libraries[0]["with"]["key"], "web-libs-${{ steps.web-libs.outputs.key }}");
    // The key names the Debian revisions the libraries are built from, which a point release
    // changes: the script that builds them says which.
    EXPECT_FALSE(
        steps_running(reskin, "scripts/web/build-libs.sh --key)\" >> \"$GITHUB_OUTPUT\"").empty());
    const json& with = caches[0]["with"];
    // One entry for all reskins: nothing of the reskin in the key, and every run restores the
    // newest entry whatever run saved it.
    EXPECT_EQ(with["key"], "reskin-ccache-${{ runner.os }}-${{ github.run_id }}");
    EXPECT_EQ(with["restore-keys"], "reskin-ccache-${{ runner.os }}-");
    // The cached folder is where the compiles go: the job's environment names it.
    const std::string path = with["path"];
    EXPECT_EQ(
        steps_running(reskin, "\"CCACHE_DIR=$GITHUB_WORKSPACE/" + path + "\" >> \"$GITHUB_ENV\"")
            .size(),
        1u)
        << path;
    EXPECT_TRUE(test_workflows::installs(reskin, "ccache"));
}

TEST(reskins_workflow, the_reader_reads_yaml_as_the_service_does) {
    const std::string dir = ::testing::TempDir();
    const std::string plain = dir + "/reader_plain.yml";
    const std::string twice = dir + "/reader_twice.yml";
    std::ofstream(plain) << "on: push\nyes: no\nfail-fast: false\nlist: [a, 'b c']\n";
    std::ofstream(twice) << "jobs:\n  a: 1\n  a: 2\n";
    // YAML 1.2: only true and false are booleans, so "on", "yes" and "no" stay words.
    EXPECT_EQ(test_workflows::read_yaml(plain),
              json({{"on", "push"}, {"yes", "no"}, {"fail-fast", false}, {"list", {"a", "b c"}}}));
    // A key given twice, which the service refuses, fails the test that reads it, naming it.
    EXPECT_NONFATAL_FAILURE(test_workflows::read_yaml(twice), "the key 'a' is given twice");
}

}  // namespace
