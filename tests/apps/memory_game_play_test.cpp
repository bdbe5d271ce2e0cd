#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "program_runner.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct memory_game_play : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("memory_play_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::vector<json> play(const std::string& script) {
        std::ofstream(dir / "script.txt") << script;
        last = test_programs::run(MEMORY_GAME_EXE,
                                  {"--headless", "--script", (dir / "script.txt").string(),
                                   "--prefs", (dir / "prefs.sqlite3").string(), "--probe-url",
                                   "http://127.0.0.1:9/", "--seed", "11"},
                                  dir);
        std::vector<json> dumps;
        std::istringstream lines(last.out);
        for (std::string line; std::getline(lines, line);) {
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
    for (int pair = 0; pair < 3; ++pair) {
        script += "click main_cards/card_" + std::to_string(2 * pair) + "/card_ui\nwait 0.5\n";
        script += "click main_cards/card_" + std::to_string(2 * pair + 1) + "/card_ui\nwait 1.5\n";
    }
    script += "dump\nwait 6\ndump\nkey back\nwait 0.3\ndump\n";
    const auto dumps = play(script);
    ASSERT_EQ(last.status, 0) << last.err;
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

}  // namespace
