// `reskin-tool icons` as a build job runs it, from a fresh folder: the current reskin's newest
// icon, its icon props, the output folder, and the refusals.

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/platform/file_io.hpp"
#include "engine/platform/picture.hpp"
#include "program_runner.hpp"

namespace {

namespace fs = std::filesystem;

// reskin-tool is built beside memory-game.
const std::string tool = (fs::path(MEMORY_GAME_EXE).parent_path() / "reskin-tool").string();

// Gives each test a small project with a reskin named zoo, runs reskin-tool on it and decodes the
// pictures that come out. SetUp makes zoo the current reskin through the tool's own config
// command, so that a later "icons" without a path knows where to look. run puts the same
// --data-path before each command, which ties the calls of one test together. write_icon makes the
// input, and icons() is where the output is expected.
class reskin_tool_icons : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("reskin_icons_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "assets");
        fs::create_directories(dir / "reskins" / "zoo" / "icons");
        // Checked before the first run, so that a missing tool is reported by its path and not as
        // exit status 127 from the child.
        ASSERT_TRUE(fs::exists(tool)) << tool;
        ASSERT_EQ(run({"config", "set-reskin", (dir / "reskins/zoo").string()}).status, 0);
    }
    void TearDown() override { fs::remove_all(dir); }

    test_programs::run_result run(std::vector<std::string> args) {
        // The programs run in this process's folder: every path is given whole.
        args.insert(args.begin(), {"--data-path", (dir / "assets").string()});
        // The output files in dir are overwritten by each run; their text is already in the
        // returned result.
        return test_programs::run(tool, args, dir);
    }
    void write_icon(const fs::path& path, int width, int height) {
        // Opaque blue but for a transparent top-left corner.
        engine::picture p{width, height, {}};
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // The clear corner is 64 pixels wide and high whatever the size of the icon, and
                // its hidden pixels still hold blue 200.
                const bool corner = x < 64 && y < 64;
                p.rgba.insert(p.rgba.end(),
                              {0, 0, 200, static_cast<unsigned char>(corner ? 0 : 255)});
            }
        }
        std::vector<unsigned char> bytes;
        std::string error;
        ASSERT_TRUE(engine::encode_png(p, bytes, error)) << error;
        ASSERT_TRUE(engine::write_file_bytes(path, bytes, error)) << error;
    }
    engine::picture decode(const fs::path& path) {
        std::string error;
        auto bytes = engine::read_file_bytes(path, error);
        // Decoding is tried only when the read worked, so error still tells which of the two steps
        // failed.
        auto p = bytes ? engine::decode_picture(*bytes, error) : std::nullopt;
        EXPECT_TRUE(p) << path << ": " << error;
        // EXPECT does not stop the test: after a failure the caller gets an empty picture with no
        // pixels to index.
        return p ? *p : engine::picture{};
    }
    fs::path icons() const { return dir / "output" / "zoo" / "icons"; }

    fs::path dir;
};

TEST_F(reskin_tool_icons, makes_the_set_from_the_newest_icon_over_the_icon_props_colour) {
    write_icon(dir / "reskins/zoo/icons/512_512.png", 512, 512);
    // The temporary stream closes at the end of the statement, so the props are on disk before the
    // tool runs.
    std::ofstream(dir / "reskins/zoo/icons/props.json")
        << R"({"string_props": [{"prop_name": "TopLeftColor", "value": "#FF0000FF"}]})";
    const auto r = run({"icons"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // One line a file written: 5 launcher sizes, the store icon, 13 iOS sizes, Contents.json.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 20) << r.out;
    EXPECT_NE(r.out.find((icons() / "AppIcon.appiconset/Icon-1024.png").string() + "\n"),
              std::string::npos)
        << r.out;
    const engine::picture launcher = decode(icons() / "mipmap-xxxhdpi/ic_launcher.png");
    EXPECT_EQ(launcher.width, 192);
    // Index 3 is the alpha of the top-left pixel. Scaled from 512 to 192, the clear corner is
    // still 64 * 192 / 512 = 24 pixels wide.
    EXPECT_EQ(launcher.rgba[3], 0) << "the launcher icon keeps its alpha";
    const engine::picture marketing = decode(icons() / "AppIcon.appiconset/Icon-1024.png");
    // An ASSERT, as the lines below index the pixels, which a failed decode does not have.
    ASSERT_EQ(marketing.width, 1024);
    EXPECT_EQ(marketing.rgba[0], 255) << "the clear corner shows the top-left colour";
    // The clear pixels held blue 200, so 0 here means that the background took their place and not
    // just that the alpha was raised.
    EXPECT_EQ(marketing.rgba[2], 0);
    EXPECT_EQ(marketing.rgba[3], 255);
    EXPECT_TRUE(fs::is_regular_file(icons() / "AppIcon.appiconset/Contents.json"));
}

TEST_F(reskin_tool_icons, a_given_icon_and_background_win_over_the_defaults) {
    // Saved outside the reskin's icons folder, which stays empty, so the tool can't have picked it
    // up by itself.
    write_icon(dir / "mine.png", 1024, 1024);
    const auto r = run({"icons", (dir / "mine.png").string(), "--background", "#00FF00"});
    ASSERT_EQ(r.status, 0) << r.err;
    const engine::picture small = decode(icons() / "AppIcon.appiconset/Icon-1024.png");
    EXPECT_EQ(small.rgba[0], 0);
    EXPECT_EQ(small.rgba[1], 255);
    EXPECT_EQ(decode(icons() / "playstore-icon.png").width, 512);
}

TEST_F(reskin_tool_icons, refusals_write_nothing_and_say_why_in_one_line) {
    const std::string wide = (dir / "wide.png").string();
    write_icon(wide, 800, 512);
    struct refusal {
        std::vector<std::string> args;
        int status;
        std::string line;
    };
    // Status 1 is for an icon that is absent or unfit, 2 for wrong arguments. In the second case
    // both sides reach 512, so 800x512 fails for not being square. Where line is empty the error
    // text is not compared.
    const std::vector<refusal> table = {
        {{"icons"},
         1,
         "no PNG icon in " + (dir / "reskins/zoo/icons").string() +
             ": save one from the icon preview (memory-game --scene GameIconGenerator, Play, Save "
             "icon) or give ICON\n"},
        {{"icons", wide},
         1,
         "the icon " + wide +
             " is 800x512: it must be a square picture of at least 512x512 (and at "
             "most 8192x8192)\n"},
        {{"icons", wide, "--background", "sky"}, 2, ""},
        {{"icons", "a.png", "b.png"}, 2, ""},
    };
    for (const refusal& c : table) {
        SCOPED_TRACE(c.args.back());
        const auto r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (!c.line.empty()) {
            EXPECT_EQ(r.err, c.line);
        }
        EXPECT_EQ(r.out, "");
        // The cases share one folder, so a set written by a refused run would also fail the cases
        // after it.
        EXPECT_FALSE(fs::exists(icons() / "AppIcon.appiconset"));
    }
}

}  // namespace
