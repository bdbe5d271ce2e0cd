// ci/github/tests.yml, the project's own suite on every push and pull request: one job a build
// of ./test.sh, a compile cache kept between runs, the test logs kept when a job fails.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/apps/workflow_yaml.hpp"

namespace {

using nlohmann::json;
using test_workflows::steps_running;
using test_workflows::steps_using;

TEST(tests_workflow, every_push_and_pull_request_runs_each_build_of_the_suite) {
    const json root = test_workflows::workflow("tests.yml");
    ASSERT_TRUE(root.is_object());
    ASSERT_TRUE(root["on"].is_object()) << root["on"];
    EXPECT_TRUE(root["on"].contains("push"));
    EXPECT_TRUE(root["on"].contains("pull_request"));
    // A branch filter would leave pushes untested.
    for (const char* event : {"push", "pull_request"}) {
        EXPECT_TRUE(root["on"][event].is_null()) << event << ": " << root["on"][event];
    }

    const json& test = root["jobs"]["test"];
    EXPECT_EQ(test["strategy"]["matrix"]["preset"], json::array({"dev", "asan", "libcxx", "web"}));
    // One build failing does not cancel the others' findings.
    EXPECT_EQ(test["strategy"]["fail-fast"], false);
    const std::vector<json> runs = steps_running(test, "test.sh");
    ASSERT_EQ(runs.size(), 1u);
    // Exactly the suite's own entry point for one build; the preset comes in as a variable.
    EXPECT_EQ(runs[0]["run"], "./test.sh --only \"$PRESET\"");
    EXPECT_EQ(runs[0]["env"]["PRESET"], "${{ matrix.preset }}");
}

TEST(tests_workflow, the_dev_build_may_make_and_enter_a_clean_root) {
    // Its clean-root tests run debootstrap, chroot and bind mounts: a privileged container, and
    // only for that build.
    const json root = test_workflows::workflow("tests.yml");
    ASSERT_TRUE(root.is_object());
    const json& container = root["jobs"]["test"]["container"];
    EXPECT_EQ(container["image"], "debian:12");
    EXPECT_EQ(container["options"], "${{ matrix.preset == 'dev' && '--privileged' || '' }}");
}

TEST(tests_workflow, the_compile_cache_is_kept_between_runs_a_build_each) {
    const json root = test_workflows::workflow("tests.yml");
    ASSERT_TRUE(root.is_object());
    const json& test = root["jobs"]["test"];
    EXPECT_TRUE(test_workflows::installs(test, "ccache"));
    std::vector<json> caches;
    std::vector<json> web_libraries;
    for (const json& cache : steps_using(test, "actions/cache@v4")) {
        const std::string path = cache["with"]["path"];
        (path.find("web-libs") != std::string::npos ? web_libraries : caches).push_back(cache);
    }
    ASSERT_EQ(caches.size(), 1u);
    // The web build's libraries are kept by their versions, for the web build alone.
    ASSERT_EQ(web_libraries.size(), 1u);
    EXPECT_EQ(web_libraries[0]["with"]["key"], "web-libs-${{ steps.web-libs.outputs.key }}");
    // The key names the Debian revisions the libraries are built from, which a point release
    // changes: the script that builds them says which.
    EXPECT_FALSE(
        steps_running(test, "scripts/web/build-libs.sh --key)\" >> \"$GITHUB_OUTPUT\"").empty());
    EXPECT_EQ(web_libraries[0]["if"], "matrix.preset == 'web'");
    const json& with = caches[0]["with"];
    EXPECT_EQ(with["key"], "tests-ccache-${{ matrix.preset }}-${{ github.run_id }}");
    EXPECT_EQ(with["restore-keys"], "tests-ccache-${{ matrix.preset }}-");
    // The cached folder is the one the compiles use, out of the tree.
    const std::string path = with["path"];
    ASSERT_TRUE(path.starts_with("~/")) << path;
    EXPECT_EQ(steps_running(test, "\"CCACHE_DIR=$HOME/" + path.substr(2) + "\" >> \"$GITHUB_ENV\"")
                  .size(),
              1u)
        << path;
}

TEST(tests_workflow, the_test_logs_are_uploaded_when_a_job_fails) {
    const json root = test_workflows::workflow("tests.yml");
    ASSERT_TRUE(root.is_object());
    const json& test = root["jobs"]["test"];
    const std::vector<json> uploads = steps_using(test, "actions/upload-artifact@v4");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0]["if"], "failure()");
    EXPECT_EQ(uploads[0]["with"]["path"], "build*/Testing/Temporary/LastTest.log");
    // Each build's logs under a name of their own: one name for all would collide.
    EXPECT_EQ(uploads[0]["with"]["name"], "test-logs-${{ matrix.preset }}");
}

}  // namespace
