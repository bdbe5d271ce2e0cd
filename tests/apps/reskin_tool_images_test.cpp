// reskin-tool images as a build job runs it: the built tool drawing with the built game.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/platform/picture.hpp"
#include "tests/apps/program_runner.hpp"

namespace {

namespace fs = std::filesystem;

// Checks the pictures reskin-tool images makes by running the game on the scenes listed in a
// project's config.json. SetUp copies the assets into a temporary project, configure writes the
// lists and the current reskin, and images runs the tool on that project; configure has to come
// before images. Results land in the project's output folder under the reskin's name, where the
// tests look at sizes, some pixels and whole files. The failing cases look at the exit status and
// the messages.
const std::string tool = MEMORY_BINARY_DIR "/apps/reskin-tool";

/// A project in a temporary folder: a copy of the assets, a configuration naming the reskin.
class reskin_tool_images : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string name = (fs::temp_directory_path() / "reskin_images_XXXXXX").string();
        // root is set only after this succeeds, so TearDown does not get a folder that was never
        // made.
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        root = name;
        data = root / "project" / "assets";
        fs::create_directories(data);
        fs::copy(MEMORY_SOURCE_ASSETS, data, fs::copy_options::recursive);
        // Made here because the stream in configure creates the file but not its folders.
        fs::create_directories(root / "project" / "Vorn" / "Reskin");
        fs::create_directories(root / "reskins" / "zoo");
    }
    void TearDown() override {
        std::error_code code;
        fs::remove_all(root, code);
    }

    void configure(const nlohmann::json& lists) {
        nlohmann::json config = lists;
        // The last part of this path, zoo, is also the folder name that output() expects under
        // project/output.
        config["current_reskin"] = (root / "reskins" / "zoo").string();
        std::ofstream(root / "project" / "Vorn" / "Reskin" / "config.json") << config.dump();
    }

    test_programs::run_result images(const std::vector<std::string>& extra = {}) {
        // --data-path goes before the command, and the options of the command follow it.
        std::vector<std::string> args = {"--data-path", data.string(), "images"};
        args.insert(args.end(), extra.begin(), extra.end());
        return test_programs::run(tool, args, root);
    }

    fs::path output(const std::string& relative) const {
        return root / "project" / "output" / "zoo" / relative;
    }

    fs::path root;
    fs::path data;
};

/// The width and height a PNG file's header gives; zeros when it is not a PNG.
std::pair<int, int> png_size(const fs::path& file) {
    const std::string bytes = test_programs::read_all(file);
    // A PNG starts with an 8-byte signature whose bytes 1 to 3 are "PNG". The header chunk's
    // length and type take 8 more, so the width is at 16, the height at 20, and 24 bytes are
    // enough.
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) {
        return {0, 0};
    }
    auto be32 = [&](std::size_t at) {
        // The bytes are big-endian, and the casts keep those above 127 from turning negative: 1920
        // is stored as 00 00 07 80, which gives 7 * 256 + 128.
        return (static_cast<unsigned char>(bytes[at]) << 24) |
               (static_cast<unsigned char>(bytes[at + 1]) << 16) |
               (static_cast<unsigned char>(bytes[at + 2]) << 8) |
               static_cast<unsigned char>(bytes[at + 3]);
    };
    return {be32(16), be32(20)};
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A newline at the end adds no extra line, so the number of lines is the number of files
    // reported.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST_F(reskin_tool_images, draws_every_list_in_three_languages_at_its_sizes) {
    configure({{"scenes_for_feature", {"start_scene"}},
               {"scenes_for_cp_image", {"6_cards"}},
               {"scenes_for_splash_screen", {"12_cards"}},
               {"scenes_for_icon", {"GameIcon"}}});
    const test_programs::run_result run = images({"--game", MEMORY_GAME_EXE});
    ASSERT_EQ(run.status, 0) << run.err;

    struct expected_file {
        std::string file;
        int width;
        int height;
    };
    std::vector<expected_file> expected;
    for (const char* lang : {"en", "ru", "ar"}) {
        const std::string l = lang;
        expected.push_back({"feature_image/start_scene_" + l + "_1024x500.png", 1024, 500});
        expected.push_back({"cp_image/6_cards_" + l + "_1080x1920.png", 1080, 1920});
        expected.push_back({"cp_image/6_cards_" + l + "_1920x1080.png", 1920, 1080});
        expected.push_back({"splashscreen/12_cards_" + l + "_1080x1920.png", 1080, 1920});
        expected.push_back({"splashscreen/12_cards_" + l + "_1920x1080.png", 1920, 1080});
    }
    for (const char* lang : {"en", "ru", "ar"}) {
        expected.push_back({std::string("icons/GameIcon_") + lang + "_512x512.png", 512, 512});
    }
    // Five files in each of three languages and three icons make 18. The equal count together with
    // the search for each path leaves no room for an unexpected line.
    EXPECT_EQ(lines_of(run.out).size(), expected.size()) << run.out;
    for (const expected_file& e : expected) {
        const fs::path file = output(e.file);
        EXPECT_NE(run.out.find(file.lexically_normal().string() + "\n"), std::string::npos)
            << e.file;
        EXPECT_EQ(png_size(file), std::make_pair(e.width, e.height)) << e.file;
    }
    // The icon is the preview's own capture: its key colour cut out, its button left out.
    const std::string icon_bytes = test_programs::read_all(output("icons/GameIcon_en_512x512.png"));
    std::string error;
    const auto icon = engine::decode_picture(
        {reinterpret_cast<const unsigned char*>(icon_bytes.data()), icon_bytes.size()}, error);
    ASSERT_TRUE(icon.has_value()) << error;
    const auto alpha_at = [&](int x, int y) {
        // Four bytes a pixel, row by row, alpha last: in the 512 wide icon, 256, 128 is at (128 *
        // 512 + 256) * 4 + 3 = 263171.
        return icon->rgba[(static_cast<std::size_t>(y) * icon->width + x) * 4 + 3];
    };
    // Two opposite corners have to be clear and a point in the upper half opaque, so neither a
    // blank picture nor an uncut background passes.
    EXPECT_EQ(alpha_at(0, 0), 0);
    EXPECT_EQ(alpha_at(511, 511), 0);
    EXPECT_EQ(alpha_at(256, 128), 255);
    const std::string plain = test_programs::read_all(output("icons/GameIcon_ru_512x512.png"));
    EXPECT_EQ(icon_bytes, plain) << "the icon has no words, so no language changes it";
    // Each language is drawn in its own run: the menu's captions differ.
    EXPECT_NE(test_programs::read_all(output("feature_image/start_scene_en_1024x500.png")),
              test_programs::read_all(output("feature_image/start_scene_ru_1024x500.png")));
}

TEST_F(reskin_tool_images, an_unknown_scene_stops_the_step_with_a_line_naming_it) {
    configure({{"scenes_for_feature", {"no_such_scene"}}});
    const test_programs::run_result run = images({"--game", MEMORY_GAME_EXE});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("scenes_for_feature: the game has no scene named no_such_scene"),
              std::string::npos)
        << run.err;
    // is_empty throws when the folder does not exist, so this expects the folder to be there with
    // nothing in it.
    EXPECT_TRUE(fs::is_empty(output("feature_image")));
}

TEST_F(reskin_tool_images, a_missing_or_wrong_game_is_named) {
    // The configuration lists no scenes, so the complaint can't come from one: the game is checked
    // even with nothing to draw.
    configure(nlohmann::json::object());
    struct bad_game {
        std::vector<std::string> args;
        std::string line;
    };
    // No option at all, a path where nothing exists, and a folder in place of a program.
    const std::vector<bad_game> cases = {
        {{}, "images needs --game PATH_TO_MEMORY_GAME"},
        {{"--game", (root / "nothing").string()}, "not a program: " + (root / "nothing").string()},
        {{"--game", data.string()}, "not a program: " + data.string()},
    };
    for (const bad_game& c : cases) {
        const test_programs::run_result run = images(c.args);
        EXPECT_EQ(run.status, 1) << c.line;
        // Compares the whole error text, so a second line after the expected one would fail too.
        EXPECT_EQ(run.err, c.line + "\n");
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
