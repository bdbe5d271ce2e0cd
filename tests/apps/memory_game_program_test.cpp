#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "../engine/platform/loopback_http_server.hpp"
#include "program_runner.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test_support::loopback_http_server;

/// A temporary folder with the program's preferences file and scripts.
struct memory_game_program : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("memory_program_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    test_programs::run_result play(const std::string& script, const std::string& probe_url,
                                   std::vector<std::string> extra = {}) {
        std::ofstream(dir / "script.txt") << script;
        std::vector<std::string> args{"--headless",
                                      "--script",
                                      (dir / "script.txt").string(),
                                      "--prefs",
                                      (dir / "prefs.sqlite3").string(),
                                      "--probe-url",
                                      probe_url};
        args.insert(args.end(), extra.begin(), extra.end());
        return test_programs::run(MEMORY_GAME_EXE, args, dir);
    }
    static std::vector<json> dumps(const std::string& out) {
        std::vector<json> all;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            all.push_back(json::parse(line));
        }
        return all;
    }
    static const json* object_at(const json& dump, const std::string& path) {
        for (const auto& o : dump["objects"]) {
            if (o["path"] == path) {
                return &o;
            }
        }
        return nullptr;
    }
};

const char* no_network = "http://127.0.0.1:9/";

TEST_F(memory_game_program, a_bad_command_line_is_one_clear_line_and_status_2) {
    for (std::vector<std::string> args : {std::vector<std::string>{"--bogus"},
                                          {"--window", "10x10"},
                                          {"--lang", "fr"},
                                          {"--seed", "0abc"},
                                          {"--headless"}}) {
        const auto r = test_programs::run(MEMORY_GAME_EXE, args, dir);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_NE(r.err.find(args[0]), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_EQ(test_programs::run(MEMORY_GAME_EXE, {"--help"}, dir).status, 0);
}

TEST_F(memory_game_program, a_script_error_names_its_line_and_ends_with_status_1) {
    const auto missing =
        play("frames 1\n# a comment\n\nclick main_canvas/no_such\ndump\n", no_network);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("script line 4: no object at 'main_canvas/no_such'"),
              std::string::npos)
        << missing.err;
    EXPECT_TRUE(missing.out.empty());
    const auto no_press = play("click main_canvas/title\n", no_network);
    EXPECT_EQ(no_press.status, 1);
    EXPECT_NE(no_press.err.find("script line 1: 'main_canvas/title' takes no press"),
              std::string::npos);
    EXPECT_EQ(play("jump 3\n", no_network).status, 1);
}

TEST_F(memory_game_program, the_dump_describes_the_menu) {
    const auto r = play("wait 0.2\ndump\n", no_network);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto all = dumps(r.out);
    ASSERT_EQ(all.size(), 1u);
    const json& d = all[0];
    EXPECT_EQ(d["scene"], "start_scene");
    EXPECT_NEAR(d["time"].get<double>(), 0.2, 0.02);
    const json* easy = object_at(d, "main_canvas/easy");
    ASSERT_NE(easy, nullptr);
    EXPECT_TRUE((*easy)["takes_presses"].get<bool>());
    EXPECT_EQ((*object_at(d, "main_canvas/easy/caption"))["text"], "Easy");
    EXPECT_NE(object_at(d, "firebase"), nullptr);
    EXPECT_EQ((*object_at(d, "main_canvas"))["canvas"]["enabled"], true);
}

TEST_F(memory_game_program, the_rate_button_shows_from_the_third_launch_once_the_probe_succeeded) {
    loopback_http_server server;
    ASSERT_TRUE(server.running());
    auto rate_button_shown = [&](const char* url) {
        const auto r = play("wait 0.5\ndump\n", url);
        EXPECT_EQ(r.status, 0) << r.err;
        const auto all = dumps(r.out);
        return !all.empty() && (*object_at(all[0], "main_canvas/RateUsBtn"))["active"].get<bool>();
    };
    const std::string online = server.url("/generate_204");
    EXPECT_FALSE(rate_button_shown(online.c_str()));
    EXPECT_FALSE(rate_button_shown(online.c_str()));
    EXPECT_TRUE(rate_button_shown(online.c_str()));
    EXPECT_FALSE(rate_button_shown(no_network));
    EXPECT_GE(server.request_count(), 3u);
}

TEST_F(memory_game_program, the_back_key_on_the_menu_ends_the_program) {
    const auto r = play("frames 2\nkey back\ndump\n", no_network);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.empty());
}

TEST_F(memory_game_program, the_rate_button_opens_the_store_page_as_a_logged_url) {
    loopback_http_server server;
    const std::string online = server.url("/");
    for (int i = 0; i < 2; ++i) {
        play("frames 1\n", online);
    }
    const auto r =
        play("wait 0.5\nclick main_canvas/RateUsBtn\n", online,
             {"--bundle-id", "org.example.memory game", "--store-host", "store.example"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(
        r.err.find(
            "open url: https://store.example/store/apps/details?id=org.example.memory%20game"),
        std::string::npos)
        << r.err;
}

TEST_F(memory_game_program, a_screenshot_is_a_png_of_the_window_size) {
    const auto shot = dir / "menu.png";
    const auto r =
        play("frames 2\nscreenshot " + shot.string() + "\n", no_network, {"--window", "640x360"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string png = test_programs::read_all(shot);
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    auto be32 = [&](std::size_t at) {
        return (static_cast<unsigned char>(png[at]) << 24) |
               (static_cast<unsigned char>(png[at + 1]) << 16) |
               (static_cast<unsigned char>(png[at + 2]) << 8) |
               static_cast<unsigned char>(png[at + 3]);
    };
    EXPECT_EQ(be32(16), 640);
    EXPECT_EQ(be32(20), 360);
}

}  // namespace
