// scripts/build-reskin.sh as a build job runs it: a reskin whose card faces, pictures and colours
// all have names and values of its own, through every step, in a kept build folder.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/formats/picture.hpp"
#include "engine/formats/zip_archive.hpp"
#include "engine/testing/program_runner.hpp"
#include "icon_package.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path source_dir = fs::path(MEMORY_SOURCE_ASSETS).parent_path();

class build_reskin_end_to_end : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string name = (fs::temp_directory_path() / "reskin_job_XXXXXX").string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        root = name;
        fs::create_directories(root / "tmp");
    }
    void TearDown() override {
        std::error_code code;
        fs::remove_all(root, code);
    }

    /// The names of the files in one folder of the fixture's package.
    static std::set<std::string> fixture_files(const std::string& fixture, const fs::path& sub) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(source_dir / "tests" / "fixtures" /
                                                        "reskins" / fixture / "package" / sub)) {
            if (entry.is_regular_file()) {
                names.insert(entry.path().filename().string());
            }
        }
        return names;
    }

    /// Starts the job on the reskin folder meadow, with a kept build folder.
    test_programs::child start_job() {
        return test_programs::spawn(
            (source_dir / "scripts" / "build-reskin.sh").string(),
            {(root / "reskins" / "meadow").string(), "--builds-dir", (root / "builds").string(),
             "--out", (root / "out").string(), "--build-dir", (root / "build").string()},
            root, {}, {"TMPDIR=" + (root / "tmp").string()}, "job_");
    }

    fs::path root;
};

TEST_F(build_reskin_end_to_end, a_reskin_with_cards_of_its_own_builds_in_a_kept_build_folder) {
    const test_programs::run_result folder = test_programs::run(
        (source_dir / "tests" / "fixtures" / "reskins" / "make-reskin-folder.sh").string(),
        {(source_dir / "tests" / "fixtures" / "reskins" / "meadow").string(),
         (root / "reskins").string()},
        root);
    ASSERT_EQ(folder.status, 0) << folder.err;
    // The reskin's icon, as the icon form exports it: four quarters of colours of its own, each
    // with a disc; the store icon and the launcher's come from it.
    const std::vector<std::vector<int>> quarter_colours = {
        {0x1B, 0x7A, 0x3E}, {0xE8, 0xC5, 0x47}, {0x5B, 0x3A, 0x8C}, {0xD9, 0x5D, 0x39}};
    std::vector<std::string> colour_texts;
    for (const std::vector<int>& c : quarter_colours) {
        char text[16];
        std::snprintf(text, sizeof text, "#%02X%02X%02XFF", c[0], c[1], c[2]);
        colour_texts.push_back(text);
    }
    test_icons::write_icon_package(root / "reskins" / "meadow" / "icons" / "meadow.icon",
                                   colour_texts);

    const test_programs::run_result job = start_job().wait(std::chrono::minutes(14));
    ASSERT_EQ(job.status, 0) << job.err;
    const nlohmann::json summary = nlohmann::json::parse(job.out);
    EXPECT_EQ(summary["status"], "ok");
    EXPECT_EQ(summary["version"], "1.1");
    EXPECT_EQ(summary["build_id"], 1);

    const fs::path out = root / "out" / "meadow";
    for (const char* picture :
         {"cp_image/6_cards_en_1920x1080.png", "feature_image/start_scene_ar_1024x500.png",
          "splashscreen/start_scene_ru_1080x1920.png", "icons/GameIcon_en_512x512.png",
          "icons/playstore-icon.png", "icons/AppIcon.appiconset/Icon-1024.png",
          "icons/mipmap-anydpi-v26/ic_launcher.xml",
          "icons/mipmap-xxxhdpi/ic_launcher_foreground.png"}) {
        EXPECT_TRUE(fs::is_regular_file(out / picture)) << picture;
    }
    // The fixture's captions.json frames the store screenshots of the scene it names, in a band
    // of the reskin's title colour, and no other picture.
    const auto top_left = [&](const char* picture) {
        const std::string bytes = test_programs::read_all(out / picture);
        std::string error;
        const auto decoded = engine::decode_picture(
            {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}, error);
        EXPECT_TRUE(decoded.has_value()) << picture << ": " << error;
        return decoded
                   ? std::vector<unsigned char>(decoded->rgba.begin(), decoded->rgba.begin() + 3)
                   : std::vector<unsigned char>();
    };
    const std::vector<unsigned char> title_colour = {0xF2, 0xC1, 0x4E};
    EXPECT_EQ(top_left("cp_image/6_cards_ar_1080x1920.png"), title_colour);
    EXPECT_EQ(top_left("cp_image/6_cards_ru_1920x1080.png"), title_colour);
    EXPECT_NE(top_left("cp_image/12_cards_en_1080x1920.png"), title_colour);

    // The store icon is the reskin's own: each quarter's colour beside its picture (top left,
    // top right, bottom right, bottom left), its corners cut out, the same in every language.
    const std::string icon_bytes = test_programs::read_all(out / "icons/GameIcon_en_512x512.png");
    std::string icon_error;
    const auto icon = engine::decode_picture(
        {reinterpret_cast<const unsigned char*>(icon_bytes.data()), icon_bytes.size()}, icon_error);
    ASSERT_TRUE(icon.has_value()) << icon_error;
    const auto pixel = [&](int x, int y) {
        const unsigned char* p = &icon->rgba[(static_cast<std::size_t>(y) * icon->width + x) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    const std::pair<int, int> beside[4] = {{14, 128}, {497, 128}, {497, 384}, {14, 384}};
    for (std::size_t q = 0; q < 4; ++q) {
        std::vector<int> expected = quarter_colours[q];
        expected.push_back(255);
        EXPECT_EQ(pixel(beside[q].first, beside[q].second), expected) << "quarter " << q;
    }
    EXPECT_EQ(pixel(0, 0)[3], 0);
    EXPECT_EQ(test_programs::read_all(out / "icons/GameIcon_ar_512x512.png"), icon_bytes);

    // The archive carries exactly the reskin's own cards and pictures, not the shipped game's.
    std::vector<fs::path> archives;
    for (const auto& entry : fs::directory_iterator(out / "apks")) {
        archives.push_back(entry.path());
    }
    ASSERT_EQ(archives.size(), 1u);
    EXPECT_EQ(archives[0].filename(), "Memory_Meadow-1.1-Linux.tar.gz");
    const test_programs::run_result listing =
        test_programs::run("/usr/bin/tar", {"-tzf", archives[0].string()}, root);
    ASSERT_EQ(listing.status, 0) << listing.err;
    std::set<std::string> cards;
    std::istringstream lines(listing.out);
    for (std::string line; std::getline(lines, line);) {
        const std::string folder_name = "/share/memory-game/Resources/cards_front/";
        const auto at = line.find(folder_name);
        if (at != std::string::npos && line.size() > at + folder_name.size()) {
            cards.insert(line.substr(at + folder_name.size()));
        }
    }
    EXPECT_EQ(cards, fixture_files("meadow", "Assets/Resources/cards_front"));
    for (const std::string& picture : fixture_files("meadow", "Assets")) {
        const test_programs::run_result packed = test_programs::run(
            "/usr/bin/tar",
            {"-xzOf", archives[0].string(), "Memory_Meadow-1.1-Linux/share/memory-game/" + picture},
            root);
        EXPECT_EQ(packed.out,
                  test_programs::read_all(source_dir / "tests" / "fixtures" / "reskins" / "meadow" /
                                          "package" / "Assets" / picture))
            << picture;
    }

    // The archive is the reskin's own app for players: its name on the desktop entry, the icon
    // set its icons step drew, and the game alone (the tools are the makers').
    const auto packed_file = [&](const std::string& inside) {
        return test_programs::run(
            "/usr/bin/tar", {"-xzOf", archives[0].string(), "Memory_Meadow-1.1-Linux/" + inside},
            root);
    };
    const test_programs::run_result entry = packed_file("share/applications/memory-game.desktop");
    ASSERT_EQ(entry.status, 0) << entry.err;
    EXPECT_NE(entry.out.find("\nName=Memory Meadow\n"), std::string::npos) << entry.out;
    EXPECT_EQ(
        packed_file("share/icons/hicolor/48x48/apps/memory-game.png").out,
        test_programs::read_all(out / "icons" / "hicolor" / "48x48" / "apps" / "memory-game.png"));
    for (const std::string makers : {"bin/reskin-tool", "bin/reskin-tool-pictures",
                                     "share/applications/memory-reskin-studio.desktop",
                                     "share/applications/memory-icon-studio.desktop"}) {
        EXPECT_EQ(listing.out.find("Memory_Meadow-1.1-Linux/" + makers), std::string::npos)
            << makers;
    }

    // The job leaves its kept build folder and nothing else behind.
    EXPECT_TRUE(fs::is_empty(root / "tmp"));
    EXPECT_TRUE(fs::exists(root / "build" / "cmake" / "build.ninja"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "build" / "source")));

    // A job killed outright (SIGKILL) in its build step leaves no signing secret behind, and the
    // next job removes its folder and worktree; the number it took stays taken.
    test_programs::child killed = start_job();
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (test_programs::read_all(killed.err_path).find("== build\n") == std::string::npos &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    killed.process.send(SIGKILL);
    killed.wait(std::chrono::seconds(10));
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(root / "tmp")) {
        left.push_back(entry.path());
    }
    ASSERT_EQ(left.size(), 1u) << "the killed job's folder";
    // The job's own files, that is: its worktree is the project's checkout, fixtures included.
    for (auto it = fs::recursive_directory_iterator(left[0]);
         it != fs::recursive_directory_iterator(); ++it) {
        const fs::directory_entry& entry = *it;
        if (entry.path() == left[0] / "tree") {
            it.disable_recursion_pending();
        } else if (entry.is_regular_file() && !entry.is_symlink()) {
            EXPECT_EQ(test_programs::read_all(entry.path()).find("meadow-store-secret"),
                      std::string::npos)
                << entry.path();
        }
    }
    // The build it started ends on its own; until then its folder counts as alive.
    while (test_programs::run("/usr/bin/flock", {"-n", (left[0] / ".alive").string(), "true"}, root)
                   .status != 0 &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const test_programs::run_result next = start_job().wait(std::chrono::minutes(14));
    ASSERT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(nlohmann::json::parse(next.out)["version"], "1.3");
    EXPECT_NE(next.err.find("removing " + left[0].string()), std::string::npos) << next.err;
    EXPECT_TRUE(fs::is_empty(root / "tmp"));
    const test_programs::run_result worktrees = test_programs::run(
        "/usr/bin/git", {"-C", source_dir.string(), "worktree", "list", "--porcelain"}, root);
    EXPECT_EQ(worktrees.out.find(left[0].string()), std::string::npos) << worktrees.out;
}

}  // namespace
