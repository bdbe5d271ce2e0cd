/*
 * Plays the real game program without a window, from scripts of clicks, keys and waits, and checks
 * the state it dumps as JSON. The fixture writes a script, runs the game to its end and returns
 * one JSON value for each dump, while the exit status and error text stay in a member for the test
 * to check. Preferences live in a folder of the test's own, so its first run is a first launch and
 * later runs in the same test see what the earlier ones saved.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/platform/preferences.hpp"
#include "engine/testing/program_runner.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct memory_game_play : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        // The process id and the test's name together keep tests that run side by side from
        // sharing a script or preferences.
        dir = fs::temp_directory_path() /
              ("memory_play_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the script and returns its dumps in order. The fixed seed keeps the deals the same from
    // run to run, and the result is left in last, which the next call overwrites.
    std::vector<json> play(const std::string& script) {
        // The stream is a temporary, so it is closed at the end of this statement and the script
        // is complete on disk before the game starts.
        std::ofstream(dir / "script.txt") << script;
        last = test_programs::run(MEMORY_GAME_EXE,
                                  {"--headless", "--script", (dir / "script.txt").string(),
                                   "--prefs", (dir / "prefs.sqlite3").string(), "--probe-url",
                                   "http://127.0.0.1:9/", "--seed", "11"},
                                  dir);
        std::vector<json> dumps;
        std::istringstream lines(last.out);
        for (std::string line; std::getline(lines, line);) {
            // Standard output must hold nothing but dumps, one on a line; any other line makes the
            // parse throw and fails the test.
            dumps.push_back(json::parse(line));
        }
        return dumps;
    }
    static std::vector<json> cards(const json& dump) {
        std::vector<json> out;
        for (const auto& o : dump["objects"]) {
            if (o.contains("card")) {
                out.push_back(o);
            }
        }
        return out;
    }
    static std::string text_at(const json& dump, const std::string& suffix) {
        for (const auto& o : dump["objects"]) {
            const std::string path = o["path"];
            if (o.contains("text") && path.size() >= suffix.size() &&
                path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
                return o["text"];
            }
        }
        return "<none>";
    }
    test_programs::run_result last;
};

// On a first launch the easy level's first games make every attempt a match, so clicking the
// cards two by two in any order clears the board.
TEST_F(memory_game_play, from_the_menu_a_level_is_played_to_its_win_and_a_new_deal_then_back) {
    std::string script = "wait 0.2\nclick main_canvas/easy\nwait 2\ndump\n";
    // Pair 0 clicks cards 0 and 1, pair 1 cards 2 and 3, pair 2 cards 4 and 5. The longer wait
    // after the second card lets the match finish before the next click.
    for (int pair = 0; pair < 3; ++pair) {
        script += "click main_cards/card_" + std::to_string(2 * pair) + "/card_ui\nwait 0.5\n";
        script += "click main_cards/card_" + std::to_string(2 * pair + 1) + "/card_ui\nwait 1.5\n";
    }
    // The four dumps are the fresh level, the board after the last match, the new deal six seconds
    // later, and the menu after the back key.
    script += "dump\nwait 6\ndump\nkey back\nwait 0.3\ndump\n";
    const auto dumps = play(script);
    ASSERT_EQ(last.status, 0) << last.err;
    // ASSERT, because the lines below index the dumps.
    ASSERT_EQ(dumps.size(), 4u) << last.err;

    EXPECT_EQ(dumps[0]["scene"], "6_cards");
    EXPECT_EQ(cards(dumps[0]).size(), 6u);
    EXPECT_EQ(text_at(dumps[0], "ScoreTxt"), "0");

    // Three matches of 10 points; every card has turned up.
    EXPECT_EQ(text_at(dumps[1], "ScoreTxt"), "30");
    for (const auto& c : cards(dumps[1])) {
        EXPECT_EQ(c["card"]["side"], "Front") << c["path"];
    }
    // The win show has reloaded the level: a new deal, face down, the score kept.
    EXPECT_EQ(dumps[2]["scene"], "6_cards");
    for (const auto& c : cards(dumps[2])) {
        EXPECT_EQ(c["card"]["side"], "Back") << c["path"];
        EXPECT_EQ(c["card"]["angle"], 0.0) << c["path"];
    }
    EXPECT_EQ(text_at(dumps[2], "ScoreTxt"), "30");
    EXPECT_EQ(dumps[3]["scene"], "start_scene");
}

// The same first launch with the keyboard alone: the focus walks the cards in reading order.
TEST_F(memory_game_play, the_keyboard_alone_plays_a_level_and_the_dump_names_the_focus) {
    std::string script = "wait 0.2\nkey down\ndump\nkey enter\nwait 2\n";
    // The first key shows the ring on the level's first object (its back button), the next
    // one steps onto the first card.
    script += "key right\nkey down\ndump\n";
    // Enter turns the focused card and Tab steps to the next. Even cards open a pair and wait 0.5
    // seconds, odd ones complete it and wait 1.5.
    for (int card = 0; card < 6; ++card) {
        script += "key enter\nwait " + std::string(card % 2 == 0 ? "0.5" : "1.5") + "\n";
        script += "key tab\n";
    }
    script += "dump\nkey back\nwait 0.3\nkey back\n";
    const auto dumps = play(script);
    ASSERT_EQ(last.status, 0) << last.err;
    ASSERT_EQ(dumps.size(), 3u) << last.err;
    EXPECT_EQ(dumps[0]["focus"], "main_canvas/easy");
    EXPECT_EQ(dumps[1]["scene"], "6_cards");
    EXPECT_EQ(dumps[1]["focus"], "main_cards/card_0/card_ui");
    EXPECT_EQ(text_at(dumps[2], "ScoreTxt"), "30") << "every card was turned by Enter";
}

TEST_F(memory_game_play, the_sound_switch_flips_by_key_and_button_and_is_kept_across_launches) {
    // Reads the switch from the file the finished game left behind. The instance is closed again
    // so that the next call opens the file afresh, and the default of -1 tells a value never saved
    // from a saved 0.
    auto sound_on = [this] {
        engine::preferences::set_path(dir / "prefs.sqlite3");
        const int value = engine::preferences::instance().get_int("sound_on", -1);
        engine::preferences::close_instance();
        return value;
    };
    // With nothing saved yet one flip gives 0, so the sound is on at a first launch.
    play("wait 0.1\nkey m\n");
    ASSERT_EQ(last.status, 0) << last.err;
    EXPECT_EQ(sound_on(), 0);
    play("wait 0.1\nclick main_canvas/SoundBtn\n");
    EXPECT_EQ(sound_on(), 1);
    // Starts from the 1 saved by the run before; three flips, one by button and two by key, give
    // 0, 1, 0.
    play("wait 0.1\nclick main_canvas/SoundBtn\nkey m\nkey m\n");
    EXPECT_EQ(sound_on(), 0);
}

TEST_F(memory_game_play, an_unknown_key_is_a_script_error_that_lists_the_keys) {
    // The bad key stands on the first line of the script, which is the line number the message
    // must name.
    play("key q\n");
    EXPECT_EQ(last.status, 1);
    EXPECT_NE(last.err.find("script line 1: unknown key 'q' (keys: back, left, right,"),
              std::string::npos)
        << last.err;
}

}  // namespace
