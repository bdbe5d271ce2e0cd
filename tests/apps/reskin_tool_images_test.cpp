// reskin-tool images as a build job runs it: the built tool drawing with the built game.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/formats/picture.hpp"
#include "engine/formats/zip_archive.hpp"
#include "engine/testing/program_runner.hpp"
#include "engine/testing/small_disk.hpp"
#include "icon_package.hpp"

namespace {

namespace fs = std::filesystem;

// MEMORY_BINARY_DIR is a string literal macro, so the path is joined by placing two literals side
// by side; a macro without quotes would not compile here.
const std::string tool = MEMORY_BINARY_DIR "/apps/reskin-tool";

/// A project in a temporary folder: a copy of the assets, a configuration naming the reskin.
class reskin_tool_images : public ::testing::Test {
  protected:
    // mkdtemp overwrites the six X characters in place, which is why the name is a mutable string:
    // after the call it holds the folder that was really made. A fatal failure here keeps the test
    // body from running.
    void SetUp() override {
        std::string name = (fs::temp_directory_path() / "reskin_images_XXXXXX").string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        root = name;
        data = root / "project" / "assets";
        fs::create_directories(data);
        // The tool and the game both get this copy as their data path, so a test can write beside
        // it without touching the source assets. The output and the configuration sit next to it
        // under project.
        fs::copy(MEMORY_SOURCE_ASSETS, data, fs::copy_options::recursive);
        fs::create_directories(root / "project" / "Vorn" / "Reskin");
        fs::create_directories(root / "reskins" / "zoo");
    }
    void TearDown() override {
        // With an error code remove_all reports a failed cleanup here instead of throwing out of
        // TearDown.
        std::error_code code;
        fs::remove_all(root, code);
    }

    // Has to run before images(), which reads what is written here. The caller passes just the
    // scene lists; the reskin folder is added to a copy, since its path differs in each test.
    void configure(const nlohmann::json& lists) {
        nlohmann::json config = lists;
        config["current_reskin"] = (root / "reskins" / "zoo").string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete when the tool starts.
        std::ofstream(root / "project" / "Vorn" / "Reskin" / "config.json") << config.dump();
    }

    // Extra arguments go after the subcommand, as they are options of images, while the data path
    // stands before it.
    test_programs::run_result images(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {"--data-path", data.string(), "images"};
        args.insert(args.end(), extra.begin(), extra.end());
        return test_programs::run(tool, args, root);
    }

    // The folder under output has the name of the reskin folder that configure() sets, here zoo.
    fs::path output(const std::string& relative) const {
        return root / "project" / "output" / "zoo" / relative;
    }

    /// The game as `images` runs it, in the folder `alone`, on the copy of the data.
    test_programs::run_result game(const std::vector<std::string>& extra,
                                   const std::string& script) {
        // The same script file is rewritten for each launch, so launches have to follow one
        // another. The fixed seed in the arguments makes a later launch deal the same cards as an
        // earlier one.
        std::ofstream(alone / "script.txt") << script;
        std::vector<std::string> args = {"--headless",
                                         "--data-path",
                                         data.string(),
                                         "--probe-url",
                                         "http://127.0.0.1:9/",
                                         "--seed",
                                         "1",
                                         "--script",
                                         (alone / "script.txt").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return test_programs::run(MEMORY_GAME_EXE, args, alone);
    }

    /// A fresh copy of the first launch's preferences; the path of the copy.
    std::string fresh_prefs() {
        const fs::path prefs = alone / "picture.sqlite3";
        // SQLite may keep part of a database in side files beside it. All four names are removed
        // first, because a log left from the previous picture must not be paired with the new copy
        // of the database.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            fs::remove(alone / ("picture.sqlite3" + std::string(suffix)));
            const fs::path played = alone / ("played.sqlite3" + std::string(suffix));
            // Which side files exist depends on how the first launch closed its database, so an
            // absent one is skipped.
            if (fs::exists(played)) {
                fs::copy_file(played, alone / ("picture.sqlite3" + std::string(suffix)));
            }
        }
        return prefs.string();
    }

    /// One picture drawn as the step drew each before its games drew several: a game launched
    /// for it alone with the picture's window, language and scene, from the preferences of one
    /// earlier launch; a store screenshot of a level is a second launch that turns the first
    /// pair of the deal that the first one dumped.
    std::string drawn_alone(const std::string& scene, const std::string& language, int width,
                            int height, bool turn_a_pair) {
        // An empty path marks the first call in a test. The launch below makes played.sqlite3
        // once, and it has to exist before fresh_prefs() copies it; later calls in the same test
        // reuse it.
        if (alone.empty()) {
            alone = root / "alone";
            fs::create_directories(alone);
            const auto first = game({"--prefs", (alone / "played.sqlite3").string(), "--window",
                                     "640x480", "--lang", "en"},
                                    "frames 1\n");
            EXPECT_EQ(first.status, 0) << first.err;
        }
        const std::string picture = (alone / "picture.png").string();
        // The preferences are left out of this list on purpose: each launch appends its own fresh
        // copy, so what one launch saves can't change the next one.
        std::vector<std::string> args = {
            "--window", std::to_string(width) + "x" + std::to_string(height), "--lang", language};
        std::string through_menu;
        // The three levels are reached through the menu and not with --scene. For 12_cards the
        // script starts with "wait 1" and "click main_canvas/normal"; for a scene outside this
        // table through_menu stays empty and the scene is opened directly.
        for (const auto& [level, button] :
             {std::pair{"6_cards", "easy"}, {"12_cards", "normal"}, {"20_cards", "hard"}}) {
            if (scene == level) {
                through_menu = std::string("wait 1\nclick main_canvas/") + button + "\n";
            }
        }
        if (through_menu.empty()) {
            args.insert(args.end(), {"--scene", scene});
        }
        // The icon comes from the scene's own button instead of a screenshot. The dialog line with
        // the target path stands before the click, so the path is known when the button is
        // pressed. This branch ignores turn_a_pair.
        if (scene == "GameIcon") {
            args.insert(args.end(), {"--prefs", fresh_prefs()});
            const auto run = game(
                args, "wait 2\ndialog " + picture + "\nclick icon_canvas/TakeShootBtn\nframes 2\n");
            EXPECT_EQ(run.status, 0) << run.err;
            return test_programs::read_all(picture);
        }
        // A copy is extended here, so that args stays free of preferences for the possible second
        // launch.
        std::vector<std::string> first_args = args;
        first_args.insert(first_args.end(), {"--prefs", fresh_prefs()});
        const auto still =
            game(first_args, through_menu + "wait 2\nscreenshot " + picture + "\ndump\n");
        // A failed launch is recorded but does not end the function: the fatal gtest checks need a
        // function that returns void, and this one returns the picture's bytes.
        EXPECT_EQ(still.status, 0) << still.err;
        // Maps a card's tag to the path of the first face-down card seen with it. Two cards with
        // one tag make a pair.
        std::map<int, std::string> face_down;
        std::vector<std::string> pair;
        const nlohmann::json dealt = nlohmann::json::parse(still.out, nullptr, false);
        for (const auto& object : dealt.value("objects", nlohmann::json::array())) {
            // The check for "card" must come first, since reading an absent key of a constant JSON
            // object is undefined. Once a pair is found the remaining objects are passed over.
            if (pair.empty() && object.contains("card") && object["card"]["side"] == "Back" &&
                object["active"] == true && object["takes_presses"] == true) {
                const int tag = object["card"]["tag"];
                // The lookup comes before the insertion, or a card would be paired with itself.
                // With tags 2, 0, 1, 0 in dump order, the fourth card finds tag 0 already stored,
                // and the pair is the second and the fourth card.
                if (face_down.count(tag) != 0) {
                    pair = {face_down[tag], object["path"]};
                }
                face_down.emplace(tag, object["path"]);
            }
        }
        // The second launch uses the same seed and a fresh copy of the same preferences, so the
        // paths taken from the first dump name the same cards. It overwrites the first screenshot;
        // when no pair was found, the first one is what gets returned.
        if (turn_a_pair && !pair.empty()) {
            args.insert(args.end(), {"--prefs", fresh_prefs()});
            const auto turned =
                game(args, through_menu + "wait 2\nclick " + pair[0] + "\nclick " + pair[1] +
                               "\nwait 0.45\nscreenshot " + picture + "\n");
            EXPECT_EQ(turned.status, 0) << turned.err;
        }
        // Reads whichever screenshot was written last: the untouched deal, or the one with a pair
        // turned.
        return test_programs::read_all(picture);
    }

    // Holds everything a test writes, so that TearDown can remove it in one go.
    fs::path root;
    fs::path data;
    // Stays empty until drawn_alone() is first called; game() and fresh_prefs() build their paths
    // on it and so must be reached through that method.
    fs::path alone;
};

/// The width and height a PNG file's header gives; zeros when it is not a PNG.
std::pair<int, int> png_size(const fs::path& file) {
    const std::string bytes = test_programs::read_all(file);
    // The first byte of a PNG is not a letter, so the name is looked for at offset 1. Twenty-four
    // bytes are needed because the height ends at offset 23.
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) {
        return {0, 0};
    }
    auto be32 = [&](std::size_t at) {
        // The cast to unsigned char matters where char is signed: 500 is stored as 00 00 01 F4,
        // and F4 would otherwise widen to a negative number and fill the upper bits.
        return (static_cast<unsigned char>(bytes[at]) << 24) |
               (static_cast<unsigned char>(bytes[at + 1]) << 16) |
               (static_cast<unsigned char>(bytes[at + 2]) << 8) |
               static_cast<unsigned char>(bytes[at + 3]);
    };
    // After the 8 signature bytes come the length and the name of the IHDR chunk, 4 bytes each, so
    // the width starts at 16 and the height at 20.
    return {be32(16), be32(20)};
}

/// The PNG colour type of a file's IHDR: 2 for RGB, 6 for RGBA; -1 for no PNG.
int png_colour_type(const fs::path& file) {
    const std::string bytes = test_programs::read_all(file);
    // The colour type follows the height (20 to 23) and the bit depth (24), so at least 26 bytes
    // are needed.
    if (bytes.size() < 26 || bytes.compare(1, 3, "PNG") != 0) {
        return -1;
    }
    return static_cast<unsigned char>(bytes[25]);
}

/// A picture's colours without its alpha: an opaque store picture keeps the game's colours.
std::vector<unsigned char> colours_of(const std::string& bytes) {
    std::string error;
    const auto picture = engine::decode_picture(
        {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}, error);
    // Bytes that can't be decoded fail the test here, and the loop below is then skipped. An empty
    // result therefore does not pass unnoticed, even when both sides of a comparison are empty.
    EXPECT_TRUE(picture.has_value()) << error;
    std::vector<unsigned char> rgb;
    for (std::size_t i = 0; picture && i < picture->rgba.size(); ++i) {
        // Pixels are four bytes, red, green, blue and alpha, so indexes 3, 7, 11 and so on are the
        // alpha values to drop.
        if (i % 4 != 3) {
            rgb.push_back(picture->rgba[i]);
        }
    }
    return rgb;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A newline at the end does not add an empty line: "a\nb\n" gives two lines and an empty text
    // gives none. The counts in the tests rely on this.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Runs all four lists once and checks names, sizes, colour types and the icon's alpha, then draws
// four of the pictures again in games of their own and compares them.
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
    // Five pictures in each of three languages and one icon in each make 18 files.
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
    // The tool prints one line for each file. Comparing the count catches a picture too many,
    // while the search in the loop catches a missing one.
    EXPECT_EQ(lines_of(run.out).size(), expected.size()) << run.out;
    for (const expected_file& e : expected) {
        const fs::path file = output(e.file);
        // The newline is part of the searched text, so a longer path that merely begins with this
        // one does not match.
        EXPECT_NE(run.out.find(file.lexically_normal().string() + "\n"), std::string::npos)
            << e.file;
        EXPECT_EQ(png_size(file), std::make_pair(e.width, e.height)) << e.file;
        // The stores take the feature graphic, screenshots and splash screens opaque; the icon
        // keeps the alpha of its cut-out corners.
        EXPECT_EQ(png_colour_type(file), e.file.starts_with("icons/") ? 6 : 2) << e.file;
    }
    // The icon is the preview's own capture: its key colour cut out, its button left out.
    const std::string icon_bytes = test_programs::read_all(output("icons/GameIcon_en_512x512.png"));
    std::string error;
    const auto icon = engine::decode_picture(
        {reinterpret_cast<const unsigned char*>(icon_bytes.data()), icon_bytes.size()}, error);
    // Fatal, because the lambda below dereferences the picture.
    ASSERT_TRUE(icon.has_value()) << error;
    const auto alpha_at = [&](int x, int y) {
        // Row first, then column, four bytes a pixel, with alpha last. For (256, 128) that is (128
        // * 512 + 256) * 4 + 3 = 263171.
        return icon->rgba[(static_cast<std::size_t>(y) * icon->width + x) * 4 + 3];
    };
    // Two opposite corners must be fully transparent, and a point inside the icon fully opaque, so
    // neither an uncut picture nor an empty one passes.
    EXPECT_EQ(alpha_at(0, 0), 0);
    EXPECT_EQ(alpha_at(511, 511), 0);
    EXPECT_EQ(alpha_at(256, 128), 255);
    const std::string plain = test_programs::read_all(output("icons/GameIcon_ru_512x512.png"));
    EXPECT_EQ(icon_bytes, plain) << "the icon has no words, so no language changes it";
    // Each language has its own captions.
    EXPECT_NE(test_programs::read_all(output("feature_image/start_scene_en_1024x500.png")),
              test_programs::read_all(output("feature_image/start_scene_ru_1024x500.png")));

    // Drawn among others in one game, each picture is byte for byte what a game launched for it
    // alone draws: a menu, a level with a pair turned, a level dealt, and the icon.
    struct alone_case {
        std::string file;
        std::string scene;
        std::string language;
        int width;
        int height;
        bool turn_a_pair;
    };
    // Just the store screenshot asks for a turned pair; the splash screen of a level shows the
    // deal as it lies.
    const std::vector<alone_case> pictures = {
        {"feature_image/start_scene_ru_1024x500.png", "start_scene", "ru", 1024, 500, false},
        {"cp_image/6_cards_ar_1080x1920.png", "6_cards", "ar", 1080, 1920, true},
        {"splashscreen/12_cards_en_1920x1080.png", "12_cards", "en", 1920, 1080, false},
        {"icons/GameIcon_ar_512x512.png", "GameIcon", "ar", 512, 512, false},
    };
    for (const alone_case& c : pictures) {
        const std::string written = test_programs::read_all(output(c.file));
        // This local hides the fixture's folder of the same name inside the loop; drawn_alone()
        // still works with the member.
        const std::string alone =
            drawn_alone(c.scene, c.language, c.width, c.height, c.turn_a_pair);
        // The icon keeps its alpha, so the files themselves are compared. The others are written
        // as RGB while the game's capture carries alpha, so their bytes differ and the decoded
        // colours are compared instead.
        if (c.scene == "GameIcon") {
            EXPECT_TRUE(written == alone) << c.file;
        } else {
            // EXPECT_TRUE on the comparison, and not EXPECT_EQ, keeps a failure from printing two
            // whole pictures into the log.
            EXPECT_TRUE(colours_of(written) == colours_of(alone)) << c.file;
        }
    }
}

// Unlike colours_of() this keeps the size and the alpha. A failure is recorded here and an empty
// optional returned, so callers assert on it before reading the picture.
std::optional<engine::picture> decoded(const std::string& bytes) {
    std::string error;
    auto picture = engine::decode_picture(
        {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}, error);
    EXPECT_TRUE(picture.has_value()) << error;
    return picture;
}

/// The mean column of the pixels of the top `rows` rows that differ from the first pixel, as
/// a share of the width, and how many there are.
std::pair<double, long> ink_in_band(const engine::picture& picture, int rows) {
    // The first pixel serves as the background, so the result means something only when the top
    // left corner is free of ink. The caller must not ask for more rows than the picture has.
    double sum = 0.0;
    long count = 0;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const unsigned char* px =
                &picture.rgba[(static_cast<std::size_t>(y) * picture.width + x) * 4];
            // Three bytes are compared, so a difference in alpha alone is not ink.
            if (std::equal(px, px + 3, picture.rgba.begin())) {
                continue;
            }
            sum += x;
            ++count;
        }
    }
    // The sum is a double, so both divisions keep their fractions: ink with a mean column of 540
    // in a width of 1080 gives 0.5. Without ink the share is 0.0, which is why the count is
    // returned as well.
    return {count > 0 ? sum / count / picture.width : 0.0, count};
}

TEST_F(reskin_tool_images, frame_draws_the_store_screenshots_under_their_captions) {
    // One scene is in three lists, so the test can tell that the caption goes on the store
    // screenshots and not on the other pictures of that scene.
    configure({{"scenes_for_feature", {"start_scene"}},
               {"scenes_for_cp_image", {"start_scene"}},
               {"scenes_for_splash_screen", {"start_scene"}},
               {"scenes_for_icon", {"GameIcon"}}});
    std::ofstream(root / "reskins" / "zoo" / "captions.json")
        << R"({"start_scene": {"en": "Match the pairs", "ru": "Найди пары",
                                "ar": "طابق الأزواج"}})";
    const test_programs::run_result run = images({"--game", MEMORY_GAME_EXE, "--frame"});
    ASSERT_EQ(run.status, 0) << run.err;

    struct framed_case {
        std::string language;
        int width;
        int height;
        // 1920 * 0.15 = 288 for the upright size and 1080 * 0.15 = 162 for the wide one.
        int band;             // 15% of the height
        double least_centre;  // where the caption's ink sits, as a share of the width
        double most_centre;
    };
    // The English and Russian captions are expected around the middle, the Arabic one in the right
    // part of the band.
    for (const framed_case& c : {framed_case{"en", 1080, 1920, 288, 0.45, 0.55},
                                 framed_case{"ru", 1920, 1080, 162, 0.45, 0.55},
                                 framed_case{"ar", 1920, 1080, 162, 0.6, 0.95}}) {
        const std::string name = "start_scene_" + c.language + "_" + std::to_string(c.width) + "x" +
                                 std::to_string(c.height) + ".png";
        const auto framed = decoded(test_programs::read_all(output("cp_image/" + name)));
        ASSERT_TRUE(framed.has_value()) << name;
        ASSERT_EQ(framed->width, c.width) << "the store's size is kept: " << name;
        ASSERT_EQ(framed->height, c.height) << name;
        // The band is the title colour of the data path's look, with the caption in it.
        EXPECT_EQ(std::vector<unsigned char>(framed->rgba.begin(), framed->rgba.begin() + 4),
                  (std::vector<unsigned char>{238, 225, 33, 255}))
            << name;
        const auto [centre, count] = ink_in_band(*framed, c.band);
        // A band without a caption would give a centre of 0.0 and a count of 0; the lower limit
        // also keeps a few stray pixels from passing as text.
        EXPECT_GT(count, 1000) << name;
        EXPECT_GE(centre, c.least_centre) << name;
        EXPECT_LE(centre, c.most_centre) << name;
        // Below the band is the scene as the game draws it in the height left.
        const auto scene =
            decoded(drawn_alone("start_scene", c.language, c.width, c.height - c.band, false));
        // The scene is drawn in the height the band leaves: 1920 - 288 = 1632 rows for the upright
        // case and 1080 - 162 = 918 for the wide ones.
        ASSERT_TRUE(scene.has_value()) << name;
        // Its colours: the picture is written opaque, the game's capture is not quite.
        EXPECT_EQ(png_colour_type(output("cp_image/" + name)), 2) << name;
        // Rows are stored from the top, so the size of the band in bytes is also where the scene
        // starts: 288 * 1080 * 4 = 1244160 in the first case.
        const std::size_t band_bytes = static_cast<std::size_t>(c.band) * c.width * 4;
        // The sizes are compared first, as equal sizes keep the index in the loop inside both
        // pictures. The loop ends at the first colour that differs.
        bool same = framed->rgba.size() == band_bytes + scene->rgba.size();
        for (std::size_t i = 0; same && i < scene->rgba.size(); ++i) {
            same = i % 4 == 3 || framed->rgba[band_bytes + i] == scene->rgba[i];
        }
        EXPECT_TRUE(same) << name;
    }
    // The splash screens and the feature graphic of the same scene are not store screenshots.
    EXPECT_TRUE(
        colours_of(test_programs::read_all(output("splashscreen/start_scene_en_1080x1920.png"))) ==
        colours_of(drawn_alone("start_scene", "en", 1080, 1920, false)));
    // The feature graphic keeps its full size with --frame.
    EXPECT_EQ(png_size(output("feature_image/start_scene_ar_1024x500.png")),
              std::make_pair(1024, 500));
}

// Goes through an absent file, JSON that breaks off, a scene that is not in the list and a
// language without a caption. In each case the tool must stop with one line and no picture.
TEST_F(reskin_tool_images, frame_refuses_a_missing_or_wrong_captions_file_before_drawing) {
    configure({{"scenes_for_cp_image", {"start_scene"}}});
    const fs::path file = root / "reskins" / "zoo" / "captions.json";
    struct bad_captions {
        std::optional<std::string> text;  // none: no file
        std::string line;                 // how the error line starts
    };
    const std::vector<bad_captions> cases = {
        {std::nullopt, "images --frame: there is no captions file " + file.string()},
        {"{\"start_scene\": ", file.string() + ": it is not JSON: "},
        {R"({"6_cards": {"en": "a", "ru": "b", "ar": "c"}})",
         file.string() +
             ": \"6_cards\" is no store screenshot's scene (scenes_for_cp_image: start_scene)"},
        {R"({"start_scene": {"en": "a", "ar": "c"}})",
         file.string() + ": \"start_scene\" has no \"ru\" caption"},
    };
    for (const bad_captions& c : cases) {
        // Clears what the previous case wrote; removing a file that isn't there is no error, so
        // this also holds for the first case.
        fs::remove(file);
        if (c.text) {
            std::ofstream(file) << *c.text;
        }
        const test_programs::run_result run = images({"--game", MEMORY_GAME_EXE, "--frame"});
        EXPECT_EQ(run.status, 1) << c.line;
        EXPECT_EQ(lines_of(run.err).size(), 1u) << run.err;
        // A search backwards from position 0 can match just at the start, so this is a prefix
        // check. The JSON case needs it, because its line goes on with the parser's own words.
        EXPECT_EQ(run.err.rfind(c.line, 0), 0u) << run.err;
        EXPECT_EQ(run.out, "");
        // is_empty throws for a path that does not exist, so the check also requires that the
        // folder was made before the captions were refused.
        EXPECT_TRUE(fs::is_empty(output("cp_image"))) << c.line;
    }
}

TEST_F(reskin_tool_images, the_store_icon_is_the_reskins_own_icon_package) {
    configure({{"scenes_for_feature", {"start_scene"}},
               {"scenes_for_cp_image", {"start_scene"}},
               {"scenes_for_splash_screen", {"start_scene"}},
               {"scenes_for_icon", {"GameIcon"}}});
    // Top left, top right, bottom right, bottom left, as the package names its quarters.
    test_icons::write_icon_package(root / "reskins" / "zoo" / "icons" / "zoo.icon",
                                   {"#E02020FF", "#20C040FF", "#2040E0FF", "#F0D020FF"});
    const test_programs::run_result run = images({"--game", MEMORY_GAME_EXE});
    ASSERT_EQ(run.status, 0) << run.err;

    const std::string icon_bytes = test_programs::read_all(output("icons/GameIcon_en_512x512.png"));
    // Colour type 6 is RGBA: an icon drawn from a package keeps its alpha too.
    EXPECT_EQ(png_colour_type(output("icons/GameIcon_en_512x512.png")), 6);
    const auto icon = decoded(icon_bytes);
    ASSERT_TRUE(icon.has_value());
    // Fatal, since the lambda below uses 512 as the row length and would read the wrong pixels at
    // another size.
    ASSERT_EQ(std::make_pair(icon->width, icon->height), std::make_pair(512, 512));
    const auto pixel = [&](int x, int y) {
        const unsigned char* p = &icon->rgba[(static_cast<std::size_t>(y) * 512 + x) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    // Each quarter's colour beside its picture, and its disc in the middle; the key colour's
    // corners are cut out as in the data path's icon.
    EXPECT_EQ(pixel(14, 128), (std::vector<int>{0xE0, 0x20, 0x20, 255}));
    // "#20C040FF" is the top right quarter. Column 497 mirrors column 14 (511 - 14), and row 128
    // is the middle of the upper half.
    EXPECT_EQ(pixel(497, 128), (std::vector<int>{0x20, 0xC0, 0x40, 255}));
    EXPECT_EQ(pixel(497, 384), (std::vector<int>{0x20, 0x40, 0xE0, 255}));
    EXPECT_EQ(pixel(14, 384), (std::vector<int>{0xF0, 0xD0, 0x20, 255}));
    // The middle of the top left quarter, where the disc covers the quarter's own colour.
    EXPECT_EQ(pixel(128, 128), (std::vector<int>{40, 40, 40, 255}));
    EXPECT_EQ(pixel(0, 0)[3], 0);
    EXPECT_EQ(pixel(511, 511)[3], 0);
    // The icon has no words, so the package must give the same bytes in each language.
    for (const char* lang : {"ru", "ar"}) {
        EXPECT_EQ(
            test_programs::read_all(output(std::string("icons/GameIcon_") + lang + "_512x512.png")),
            icon_bytes)
            << lang;
    }

    // A package the icons step would refuse stops this step too, before anything is drawn.
    fs::remove_all(root / "project" / "output");
    // The output was removed just before, and the valid package is replaced by text that is no
    // archive, so nothing from the first run can help the second.
    std::ofstream(root / "reskins" / "zoo" / "icons" / "zoo.icon", std::ios::trunc) << "no zip";
    const test_programs::run_result refused = images({"--game", MEMORY_GAME_EXE});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("can't read the icon package " +
                               (root / "reskins" / "zoo" / "icons" / "zoo.icon").string()),
              std::string::npos)
        << refused.err;
    // The tool names each picture it has written on its output, so an empty output means that none
    // was reported.
    EXPECT_EQ(refused.out, "");
}

TEST_F(reskin_tool_images, a_game_that_fails_names_the_picture_it_was_drawing) {
    configure({{"scenes_for_feature", {"start_scene"}},
               {"scenes_for_cp_image", {"start_scene"}},
               {"scenes_for_splash_screen", {"start_scene"}},
               {"scenes_for_icon", {"GameIcon"}}});
    // The game, but its drawing scripts break after their first picture.
    const fs::path failing = root / "failing-game";
    // A wrapper that ends by becoming the real game. The loop leaves the last argument in script;
    // if its name starts with draw-, awk puts the unknown command once in front of the second
    // "size " line. Other launches go through unchanged.
    std::ofstream(failing) << "#!/bin/sh\n"
                              "for a in \"$@\"; do script=$a; done\n"
                              "case $script in draw-*)\n"
                              "  awk '/^size /{n++} n==2&&!d{print \"no-such-command\";d=1} 1' "
                              "\"$script\" >\"$script.new\" && mv \"$script.new\" \"$script\";;\n"
                              "esac\n"
                              "exec " MEMORY_GAME_EXE " \"$@\"\n";
    // A file made through a stream is not executable, and the tool has to be able to start it.
    fs::permissions(failing, fs::perms::owner_all);
    const test_programs::run_result run = images({"--game", failing.string()});
    EXPECT_EQ(run.status, 1);
    // The whole error output is compared: the picture's scene, language and size come first, then
    // the game's status and its own error line.
    EXPECT_EQ(lines_of(run.err),
              std::vector<std::string>{"start_scene en 1080x1920: the game ended with status 1: "
                                       "script line 9: unknown command 'no-such-command'"});
    // The pictures before it are written, and named.
    std::vector<std::string> written;
    for (const char* lang : {"en", "ru", "ar"}) {
        written.push_back(
            output(std::string("feature_image/start_scene_") + lang + "_1024x500.png").string());
        EXPECT_EQ(png_size(written.back()), std::make_pair(1024, 500));
    }
    // The list is compared as a whole and in order: the three feature graphics are named in the
    // order en, ru, ar, and the picture that failed is not named.
    EXPECT_EQ(lines_of(run.out), written);
    EXPECT_TRUE(fs::is_empty(output("cp_image")));
}

TEST_F(reskin_tool_images, an_unknown_scene_stops_the_step_with_a_line_naming_it) {
    configure({{"scenes_for_feature", {"no_such_scene"}}});
    const test_programs::run_result run = images({"--game", MEMORY_GAME_EXE});
    EXPECT_EQ(run.status, 1);
    // The line names the list as well as the scene, so a misspelt name can be found in the
    // configuration.
    EXPECT_NE(run.err.find("scenes_for_feature: the game has no scene named no_such_scene"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(fs::is_empty(output("feature_image")));
}

TEST_F(reskin_tool_images, a_missing_or_wrong_game_is_named) {
    // No scene lists are needed, because the game is refused in each of these cases.
    configure(nlohmann::json::object());
    struct bad_game {
        std::vector<std::string> args;
        std::string line;
    };
    // No option at all, a path that does not exist, and a path that exists but is a folder.
    const std::vector<bad_game> cases = {
        {{}, "images needs --game PATH_TO_MEMORY_GAME"},
        {{"--game", (root / "nothing").string()}, "not a program: " + (root / "nothing").string()},
        {{"--game", data.string()}, "not a program: " + data.string()},
    };
    for (const bad_game& c : cases) {
        const test_programs::run_result run = images(c.args);
        EXPECT_EQ(run.status, 1) << c.line;
        EXPECT_EQ(run.err, c.line + "\n");
        EXPECT_EQ(run.out, "");
    }
}

/// True while the process `pid` runs (a zombie, ended but not reaped, counts as ended).
bool running(pid_t pid) {
    // Signal 0 delivers nothing and just asks whether the process exists. A zombie still exists,
    // so its state has to be read as well.
    if (::kill(pid, 0) != 0) {
        return false;
    }
    const std::string stat = test_programs::read_all("/proc/" + std::to_string(pid) + "/stat");
    // The program's name stands in parentheses and may itself contain some, so the last one is
    // taken. In "123 (sh) Z 1" it is at index 7, and the state letter at 9.
    const std::size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z';
}

/// Waits up to `limit` for `done` to hold; whether it did.
bool within(std::chrono::milliseconds limit, const std::function<bool()>& done) {
    // The steady clock is used so that a change of the system time can neither shorten nor stretch
    // the wait.
    const auto until = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the deadline, so it is checked at least once, and one that
    // already holds returns without a sleep.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

/// The entries of `folder` whose names start with `prefix`.
std::vector<fs::path> entries_named(const fs::path& folder, const std::string& prefix) {
    std::vector<fs::path> found;
    std::error_code code;
    // With an error code a folder that can't be opened gives an empty result instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(folder, code)) {
        if (entry.path().filename().string().starts_with(prefix)) {
            found.push_back(entry.path());
        }
    }
    return found;
}

TEST_F(reskin_tool_images, a_stopped_tool_ends_its_games_and_leaves_no_work_folder) {
    configure({{"scenes_for_feature", {"start_scene"}}});
    // A game that says where it runs and then hangs, as a game stuck drawing would.
    const fs::path pid_file = root / "game.pid";
    const fs::path stuck = root / "stuck-game";
    // The number is written to a second file that is then renamed, so game.pid appears with its
    // content complete. exec keeps the process id, so the number written by the shell is also that
    // of the sleeping program.
    std::ofstream(stuck) << "#!/bin/sh\necho $$ >\"" << pid_file.string() << ".new\" && mv \""
                         << pid_file.string() << ".new\" \"" << pid_file.string()
                         << "\"\nexec sleep 60\n";
    const fs::path failing = root / "failing-game";
    // Ends at once, for the later run that has to get past its start but needs no picture.
    std::ofstream(failing) << "#!/bin/sh\nexit 3\n";
    fs::permissions(stuck, fs::perms::owner_all);
    fs::permissions(failing, fs::perms::owner_all);

    struct stop_case {
        std::string command;
        std::string prefix;  // of its work folder in TMPDIR
        int signal;
    };
    for (const stop_case& c : std::vector<stop_case>{{"images", "reskin-images-", SIGTERM},
                                                     {"images", "reskin-images-", SIGINT},
                                                     {"images", "reskin-images-", SIGKILL},
                                                     {"icons", "reskin-icons-", SIGTERM},
                                                     {"icons", "reskin-icons-", SIGKILL}}) {
        SCOPED_TRACE(c.command + " " + std::to_string(c.signal));
        // A folder for each case, so that the work folders counted below belong to this case
        // alone.
        const fs::path tmp = root / ("tmp-" + c.command + std::to_string(c.signal));
        fs::create_directories(tmp);
        // Without this the wait below would be satisfied by the file of the previous case's game.
        fs::remove(pid_file);
        const auto with_game = [&](const fs::path& game) {
            return std::vector<std::string>{"--data-path", data.string(), c.command, "--game",
                                            game.string()};
        };
        test_programs::child tool_run =
            test_programs::spawn(tool, with_game(stuck), root, {}, {"TMPDIR=" + tmp.string()});
        // Once the file is there the game is running and the tool is in the middle of its work,
        // which is the moment the signal is meant to hit.
        ASSERT_TRUE(within(std::chrono::seconds(30), [&] { return fs::exists(pid_file); }));
        const pid_t game_pid = std::stoi(test_programs::read_all(pid_file));
        ASSERT_EQ(entries_named(tmp, c.prefix).size(), 1u);

        tool_run.process.send(c.signal);
        const test_programs::run_result stopped = tool_run.wait(std::chrono::seconds(20));
        // The usual shell convention: SIGINT gives 130, SIGKILL 137 and SIGTERM 143.
        EXPECT_EQ(stopped.status, 128 + c.signal) << stopped.err;
        if (c.signal == SIGKILL) {
            // Nothing could clean up: the game runs on, and the folder stays until the next run.
            EXPECT_TRUE(running(game_pid));
            ::kill(game_pid, SIGKILL);
            // SIGKILL can't be handled, so the folder is still there, and the next run with the
            // same TMPDIR has to remove it.
            EXPECT_EQ(entries_named(tmp, c.prefix).size(), 1u);
            test_programs::child next = test_programs::spawn(tool, with_game(failing), root, {},
                                                             {"TMPDIR=" + tmp.string()}, "next");
            const test_programs::run_result swept = next.wait(std::chrono::seconds(30));
            // The next run fails because its game exits with 3, yet it must have removed the old
            // folder and its own; the check after the branches confirms both.
            EXPECT_EQ(swept.status, 1) << swept.err;
        } else {
            // A short wait, as the game may take a moment to disappear after the tool itself has
            // ended.
            EXPECT_TRUE(within(std::chrono::seconds(5), [&] { return !running(game_pid); }));
            const std::string said = std::string("reskin-tool: stopped by ") +
                                     (c.signal == SIGTERM ? "SIGTERM" : "SIGINT") + "\n";
            EXPECT_NE(stopped.err.find(said), std::string::npos) << stopped.err;
        }
        // Holds for both branches: after a handled signal the stopped tool cleaned up, after
        // SIGKILL the run that followed did.
        EXPECT_EQ(entries_named(tmp, c.prefix), std::vector<fs::path>{});
        // Reached when an expectation above has failed; it keeps the sleeping program from
        // outliving the test.
        if (running(game_pid)) {
            ::kill(game_pid, SIGKILL);
        }
    }
}

}  // namespace

TEST_F(reskin_tool_images, a_work_folder_that_cannot_be_made_is_one_line_naming_why) {
    configure({{"scenes_for_feature", {"start_scene"}}});
    const fs::path failing = root / "failing-game";
    // If the tool did get as far as starting a game, this one would fail at once, and the error
    // would not be the expected line.
    std::ofstream(failing) << "#!/bin/sh\nexit 3\n";
    fs::permissions(failing, fs::perms::owner_all);
    std::ofstream(root / "a-file") << "not a folder";
    const fs::path read_only = root / "read-only";
    fs::create_directories(read_only);
    engine::testing::small_tmpfs disk(read_only, 64 * 1024);
    // Mounting can be refused where the test runs, so the read-only case is added below only if
    // both steps succeeded.
    const bool have_read_only = disk.mounted() && disk.make_read_only();

    struct tmpdir_case {
        std::string command;
        fs::path tmpdir;
        std::string line;  // the one error line
    };
    std::vector<tmpdir_case> cases;
    for (const std::string command : {"images", "icons"}) {
        cases.push_back({command, root / "missing",
                         "can't make a work folder in TMPDIR " + (root / "missing").string() +
                             ": No such file or directory"});
        cases.push_back({command, root / "a-file",
                         "can't make a work folder in TMPDIR " + (root / "a-file").string() +
                             ": it is not a folder"});
        // The other two cases need no mount and run everywhere.
        if (have_read_only) {
            cases.push_back(
                {command, read_only,
                 "can't create a folder in " + read_only.string() + ": Read-only file system"});
        }
    }
    for (const tmpdir_case& c : cases) {
        SCOPED_TRACE(c.command + " with TMPDIR " + c.tmpdir.string());
        test_programs::child run = test_programs::spawn(
            tool, {"--data-path", data.string(), c.command, "--game", failing.string()}, root, {},
            {"TMPDIR=" + c.tmpdir.string()});
        const test_programs::run_result ended = run.wait(std::chrono::seconds(30));
        EXPECT_EQ(ended.status, 1);
        // The icon step first says, as information, that it draws the data path's own icon.
        const std::string before = c.command == "icons"
                                       ? "no icon package (.icon) in " +
                                             (root / "reskins" / "zoo" / "icons").string() +
                                             ": drawing the data path's own icon\n"
                                       : "";
        // Compared whole, so a second error line or a different reason from the system fails the
        // test.
        EXPECT_EQ(ended.err, before + c.line + "\n");
    }
    // A TMPDIR that doesn't exist is reported and must not be created by the tool.
    EXPECT_FALSE(fs::exists(root / "missing"));
}
