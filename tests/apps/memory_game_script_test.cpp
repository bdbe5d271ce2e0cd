// The scripted mode's commands that start the game over inside one run: size, language, seed,
// prefs and scene.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/testing/program_runner.hpp"
#include "localization/language_table.hpp"

namespace {

namespace fs = std::filesystem;

// Runs the real game executable headless on short generated scripts and judges it from outside, by
// exit status, output text and the files it leaves. Each test gets a scratch folder that holds its
// script, preference stores and pictures, so nothing carries over between tests. The tests go
// through one helper that writes the script and launches the game, except where only the help text
// is wanted. Accepted scripts must end with status 0, and refused ones with status 1 and a given
// message.
struct memory_game_script : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        // The process id keeps test processes running at the same time apart, and the test's name
        // does so for tests inside one process.
        dir = fs::temp_directory_path() /
              ("memory_script_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    // Also runs after a failed ASSERT, so a test may return early without leaving its folder
    // behind.
    void TearDown() override { fs::remove_all(dir); }

    // The script file is overwritten on each call, so runs through this helper must follow one
    // another. The stream is a temporary that closes at the end of its statement, which puts the
    // whole script on disk before the game starts.
    test_programs::run_result play(const std::string& script, std::vector<std::string> extra) {
        std::ofstream(dir / "script.txt") << script;
        std::vector<std::string> args{"--headless", "--script", (dir / "script.txt").string(),
                                      "--probe-url", "http://127.0.0.1:9/"};
        args.insert(args.end(), extra.begin(), extra.end());
        return test_programs::run(MEMORY_GAME_EXE, args, dir);
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
};

// One long run takes both pictures, and two short runs each take one under the same size,
// language, seed and scene. Every run names preference files of its own, so no stored state can
// explain a match or a difference.
TEST_F(memory_game_script, a_scene_started_afresh_draws_as_a_game_launched_on_it) {
    // After a level, back on the menu, the window turns from wide to tall (the level's layout
    // must not outlive it), and the start menu is started afresh in another language from
    // fresh preferences: the pictures are those of games launched for them alone.
    const std::string later =
        "wait 1\nclick main_canvas/easy\nwait 2\nkey back\nwait 0.5\nsize 270 480\nframes 2\n"
        "size 320 240\nlanguage ru\nprefs " +
        path("menu.sqlite3") + "\nseed 1\nscene start_scene\nwait 2\nscreenshot " +
        path("menu_later.png") + "\nsize 480 270\nlanguage en\nprefs " + path("level.sqlite3") +
        "\nseed 1\nscene start_scene\nwait 1\nclick main_canvas/normal\nwait 2\nscreenshot " +
        path("level_later.png") + "\n";
    // Seed 7 and first.sqlite3 differ from what the single launches use, so the pictures can agree
    // only if the script's seed and prefs commands replace the launch options.
    const auto run = play(later, {"--prefs", path("first.sqlite3"), "--seed", "7"});
    ASSERT_EQ(run.status, 0) << run.err;

    const auto menu = play("wait 2\nscreenshot " + path("menu_alone.png") + "\n",
                           {"--prefs", path("menu_alone.sqlite3"), "--seed", "1", "--lang", "ru",
                            "--window", "320x240"});
    ASSERT_EQ(menu.status, 0) << menu.err;
    const auto level = play(
        "wait 1\nclick main_canvas/normal\nwait 2\nscreenshot " + path("level_alone.png") + "\n",
        {"--prefs", path("level_alone.sqlite3"), "--seed", "1", "--lang", "en", "--window",
         "480x270"});
    ASSERT_EQ(level.status, 0) << level.err;

    // The files are compared byte for byte. EXPECT_TRUE around == keeps a failure from printing
    // two binary pictures.
    EXPECT_TRUE(test_programs::read_all(dir / "menu_later.png") ==
                test_programs::read_all(dir / "menu_alone.png"));
    EXPECT_TRUE(test_programs::read_all(dir / "level_later.png") ==
                test_programs::read_all(dir / "level_alone.png"));
    // Two empty reads would also compare equal, so the level's picture must hold something.
    EXPECT_FALSE(test_programs::read_all(dir / "level_later.png").empty());
}

TEST_F(memory_game_script, a_bad_value_is_a_script_error_naming_its_line) {
    // The message may be just the beginning of the real one, as it is searched for: the scene case
    // stops after two names of the list.
    struct bad_line {
        std::string line;
        std::string error;
    };
    // 63 is one below the smallest side. A size with one number is reported as an unknown command,
    // not as a bad value.
    const std::vector<bad_line> cases = {
        {"size 63 480",
         "size takes a width and a height in pixels, 64 to 16384 each, not '63 480'"},
        {"size 640 x", "size takes a width and a height in pixels, 64 to 16384 each, not '640 x'"},
        {"size 640", "unknown command 'size 640'"},
        {"language fr", "language takes en, ru or ar, not 'fr'"},
        {"seed -1", "seed takes a non-negative whole number, not '-1'"},
        {"scene levels", "no scene named 'levels'; the scenes are 12_cards, 20_cards, "},
    };
    for (const bad_line& c : cases) {
        const auto run = play("frames 1\n" + c.line + "\n", {"--prefs", path("prefs.sqlite3")});
        EXPECT_EQ(run.status, 1) << c.line;
        EXPECT_NE(run.err.find("script line 2: " + c.error), std::string::npos)
            << c.line << ": " << run.err;
    }
}

// The codes come from the game's own table, so a language added there is tried here without a
// change to this test.
TEST_F(memory_game_script, every_language_of_the_table_is_taken_by_the_lang_option_and_the_script) {
    constexpr auto codes = language_codes();
    std::string script = "frames 1\n";
    for (const char* code : codes) {
        script += std::string("language ") + code + "\nscene start_scene\nframes 1\n";
        // A launch takes one --lang, so each code needs its own run, while the script collects all
        // codes to switch between them in a single run.
        const auto run =
            play("frames 1\n", {"--prefs", path("prefs.sqlite3"), "--lang", std::string(code)});
        EXPECT_EQ(run.status, 0) << "--lang " << code << ": " << run.err;
    }
    const auto run = play(script, {"--prefs", path("prefs.sqlite3")});
    EXPECT_EQ(run.status, 0) << run.err;

    std::string choices;
    for (const char* code : codes) {
        // The bar goes before each code but the first: en, ru and ar give "en|ru|ar".
        choices += (choices.empty() ? "" : "|") + std::string(code);
    }
    const auto help = test_programs::run(MEMORY_GAME_EXE, {"--help"}, dir);
    // The option's name before the list and the space after it pin both ends, so a code that the
    // help lacks or has in excess fails the match.
    EXPECT_NE(help.out.find("  --lang " + choices + " "), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("  language " + choices + " "), std::string::npos) << help.out;
}

TEST_F(memory_game_script, a_framed_screenshot_beyond_a_store_picture_is_refused_naming_the_limit) {
    struct framed_case {
        std::string lines;  // after a first frame, in the default 1280x720 window
        std::string error;
    };
    const std::string shot = "framed-screenshot " + path("framed.png") + " ";
    // The band's limit follows the window: 720 / 2 = 360 refuses 361, and 64 / 2 = 32 refuses 33.
    // The band adds to the picture's height, so a window 8192 high with a band of 1 makes 8193
    // rows. No-break spaces count as blank, like plain ones.
    const std::vector<framed_case> cases = {
        {shot + "361 \"Match\"",
         "framed-screenshot takes a band of 1 to 360 pixels (half the window's height), not '361'"},
        {"size 64 64\n" + shot + "33 \"Match\"",
         "framed-screenshot takes a band of 1 to 32 pixels (half the window's height), not '33'"},
        {shot + "120 \"" + std::string(151, 'a') + "\"",
         "framed-screenshot: a caption has at most 150 characters, not 151"},
        {shot + "120 \"\u00A0\u00A0\"", "framed-screenshot: the caption has no visible character"},
        {shot + "120 \"   \"", "framed-screenshot: the caption has no visible character"},
        {"size 8192 8192\n" + shot + "1 \"Match\"",
         "framed-screenshot: a picture of 8192x8193 has more than the 64 megapixels a picture may "
         "have"},
    };
    for (const framed_case& c : cases) {
        const auto run = play("frames 1\n" + c.lines + "\n", {"--prefs", path("prefs.sqlite3")});
        EXPECT_EQ(run.status, 1) << c.lines;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << c.lines << ": " << run.err;
        // All cases name the same file, so the run that does write it has to come after this loop.
        EXPECT_FALSE(fs::exists(dir / "framed.png")) << c.lines;
    }
    // Within the limits the picture is written, the band above the window.
    const auto run = play("frames 1\n" + shot + "120 \"" + std::string(150, 'a') + "\"\n",
                          {"--prefs", path("prefs.sqlite3")});
    // A caption of exactly 150 characters is still accepted, one fewer than the refused case.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(dir / "framed.png"));
}

TEST_F(memory_game_script, the_help_names_the_commands_that_start_over) {
    const auto run = test_programs::run(MEMORY_GAME_EXE, {"--help"}, dir);
    EXPECT_EQ(run.status, 0);
    // The line break and indent tie each command to the start of its own help line. The languages
    // are spelled out here, so a change to the table needs a change to this list.
    for (const char* command : {"\n  size W H ", "\n  language en|ru|ar ", "\n  seed N ",
                                "\n  prefs FILE ", "\n  scene NAME "}) {
        EXPECT_NE(run.out.find(command), std::string::npos) << command;
    }
}

}  // namespace
