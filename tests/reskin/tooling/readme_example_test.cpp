// Runs the reskin-tool walk-through of docs/reskin-tool.md as written, in a temporary copy of the
// repository parts it needs, and checks that each of its steps did what the document says.
#include <set>
#include <sstream>

#include "engine/formats/json_record.hpp"
#include "tooling_fixture.hpp"

using namespace tooling_testing;

namespace {

constexpr std::string_view example_heading = "## Example: from nothing to a build";

/// The body of the first fenced block opened by `fence` (such as "```sh") after `from`.
std::string fenced_block(const std::string& text, std::size_t from, std::string_view fence,
                         std::size_t* end = nullptr) {
    const std::size_t open = text.find("\n" + std::string(fence) + "\n", from);
    if (open == std::string::npos) {
        return {};
    }
    const std::size_t body = open + fence.size() + 2;
    const std::size_t close = text.find("\n```\n", body - 1);
    if (close == std::string::npos) {
        return {};
    }
    if (end != nullptr) {
        *end = close + 5;
    }
    return text.substr(body, close + 1 - body);
}

/// The names of the constants a generated header declares, in order.
std::vector<std::string> constant_names(const std::string& header) {
    std::vector<std::string> names;
    std::istringstream lines(header);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("static constexpr ")) {
            const std::size_t equals = line.find(" = ");
            const std::size_t name = line.rfind(' ', equals - 1) + 1;
            names.push_back(line.substr(name, equals - name));
        }
    }
    return names;
}

/// True when .gitignore ignores the top-level entry `name` of the repository.
bool ignored_at_top(const std::string& gitignore, const std::string& name, bool folder) {
    std::istringstream lines(gitignore);
    for (std::string line; std::getline(lines, line);) {
        if (line == name || line == "/" + name || (folder && (line == "/" + name + "/"))) {
            return true;
        }
    }
    return false;
}

class readme_example : public tooling_test {
  protected:
    void SetUp() override {
        tooling_test::SetUp();
        readme = read_text(MEMORY_SOURCE_DIR "/docs/reskin-tool.md");
        const std::size_t heading = readme.find(example_heading);
        ASSERT_NE(heading, std::string::npos) << "docs/reskin-tool.md lacks " << example_heading;
        std::size_t after_script = 0;
        script = fenced_block(readme, heading, "```sh", &after_script);
        ASSERT_FALSE(script.empty()) << "no ```sh block under " << example_heading;
        shown_config = fenced_block(readme, after_script, "```json");
        ASSERT_FALSE(shown_config.empty()) << "no ```json block after the example";

        // A copy of the tool, not a link: outside a build tree it has no default data path, so
        // an example step that forgot --data-path fails here instead of writing anywhere.
        repo = root / "repo";
        fs::create_directories(repo / "build" / "apps");
        for (const char* program : {"reskin-tool", "reskin-tool-pictures"}) {
            fs::copy_file(fs::path(RESKIN_TOOL_PATH).parent_path() / program,
                          repo / "build" / "apps" / program);
            fs::permissions(repo / "build" / "apps" / program, fs::perms::owner_all);
        }
        fs::copy(MEMORY_SOURCE_ASSETS, repo / "assets", fs::copy_options::recursive);
        write_text(root / "example.sh", script);
    }

    std::string readme;
    std::string script;
    std::string shown_config;
    fs::path repo;
};

}  // namespace

TEST_F(readme_example, runs_as_written_and_each_step_does_what_the_readme_says) {
    const auto assets_before = snapshot(repo / "assets");
    const auto run =
        run_process({"bash", "-e", "-u", (root / "example.sh").string()}, root / "run", repo);
    ASSERT_EQ(run.status, 0) << run.err << "\n" << run.out;

    // The example works in its own folder on a copy of the data path.
    const fs::path work = repo / "reskin-work";
    const fs::path data = work / "assets";
    const fs::path reskin = work / "reskins" / "zoo";
    ASSERT_TRUE(fs::is_directory(data)) << run.out;

    std::istringstream out(run.out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(out, line);) {
        lines.push_back(line);
    }
    ASSERT_GE(lines.size(), 10u) << run.out;
    // Step 1: the folder passes check whole, without a warning (the script stops at a problem).
    EXPECT_EQ(lines[0], "reskins/zoo: 0 problems, 0 warnings");

    // Step 2: the current reskin and its output folders.
    EXPECT_EQ(lines[1], reskin.string());
    for (const char* folder : {"cp_image", "feature_image", "splashscreen", "icons", "apks"}) {
        EXPECT_TRUE(fs::is_directory(work / "output" / "zoo" / folder)) << folder;
    }

    // Step 3: the printed version and the build configuration exactly as the document shows it.
    EXPECT_EQ(lines[9], "1.1") << run.out;
    EXPECT_EQ(read_text(work / "build-config.json"), shown_config);

    // Step 4: every picture of the package reached the data path, and the header holds the
    // package's props, one for each constant the game reads from the shipped header.
    const auto package_pictures = snapshot(work / "package" / "Assets");
    ASSERT_FALSE(package_pictures.empty());
    for (const auto& [name, content] : package_pictures) {
        if (content != "<dir>") {
            EXPECT_EQ(read_text(data / name), content) << name;
        }
    }
    const fs::path expected = root / "expected";
    fs::create_directories(expected);
    const auto generated =
        run_process({RESKIN_TOOL_PATH, "--data-path", expected.string(), "generate",
                     (work / "package" / "props.json").string(), "generated_reskinData.hpp"},
                    root / "run");
    ASSERT_EQ(generated.status, 0) << generated.err;
    const std::string header = read_text(data / "generated_reskinData.hpp");
    EXPECT_EQ(header, read_text(expected / "generated_reskinData.hpp"));
    const auto names = constant_names(header);
    const auto shipped = constant_names(read_text(repo / "assets" / "generated_reskinData.hpp"));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              std::set<std::string>(shipped.begin(), shipped.end()));
    EXPECT_EQ(read_text(data / "store_icon.png"), read_text(reskin / "store" / "icon.png"));

    // Step 5: the console's own header.
    EXPECT_TRUE(read_text(data / "generated_coreReskinData.hpp")
                    .starts_with("#pragma once\nstruct generated_coreReskinData {\n"));

    // Step 6: the secrets file is gone, and no other file holds a password.
    EXPECT_FALSE(fs::exists(work / "zoo-signing.json"));
    std::string error;
    const auto secrets = engine::parse_json(read_text(reskin / "key_stroe_data.js"), error);
    ASSERT_TRUE(secrets) << error;
    for (const auto& [name, content] : snapshot(work)) {
        if (name == "reskins/zoo/key_stroe_data.js") {
            continue;
        }
        for (const char* key : {"keystore_pass", "keyalias_pass"}) {
            EXPECT_EQ(content.find(secrets->at(key).get<std::string>()), std::string::npos) << name;
        }
    }

    // Nothing is left that git would see: the repository's assets/ as they were, and every
    // new top-level entry git-ignored.
    EXPECT_EQ(snapshot(repo / "assets"), assets_before);
    const std::string gitignore = read_text(MEMORY_SOURCE_DIR "/.gitignore");
    for (const auto& entry : fs::directory_iterator(repo)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "assets" || ignored_at_top(gitignore, name, entry.is_directory()))
            << name << " is left in the repository and not git-ignored";
    }
}
