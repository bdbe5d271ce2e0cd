// The game as players run it: a real window under Xvfb, a sound device that opens (SDL's dummy
// driver), real mouse and key events through xdotool, and the exit status at the end.

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/preferences.hpp"
#include "program_runner.hpp"
#include "virtual_display.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

using test_programs::on_path;
using test_programs::virtual_display;

struct rect_px {
    int x = 0, y = 0, w = 0, h = 0;
    int cx() const { return x + w / 2; }
    int cy() const { return y + h / 2; }
};

class memory_game_window : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto xvfb = on_path("Xvfb");
        const auto xdo = on_path("xdotool");
        if (!xvfb || !xdo) {
            GTEST_SKIP()
                << "Xvfb or xdotool is not installed (scripts/packages-test.txt lists both): "
                   "the game is not tried in a real window here";
        }
        xdotool_exe = *xdo;
        dir = fs::temp_directory_path() /
              ("memory_window_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        prefs = dir / "prefs.sqlite3";
        ASSERT_TRUE(display.start(*xvfb, dir)) << "Xvfb did not start";
    }
    void TearDown() override {
        if (game.pid() > 0) {
            game.wait(1ms);
        }
        fs::remove_all(dir);
    }

    std::vector<std::string> display_env() const {
        // Under the sanitizers the OpenGL driver that SDL loads for a window leaves a few
        // allocations behind when it is unloaded; memory errors still end the game.
        return {"DISPLAY=" + display.name(), "SDL_AUDIODRIVER=dummy",
                "ASAN_OPTIONS=detect_leaks=0"};
    }

    /// Starts the game in a window and waits for it to be mapped; its X window id.
    std::string start_game() {
        game = test_programs::spawn(MEMORY_GAME_EXE,
                                    {"--prefs", prefs.string(), "--window", "1280x720",
                                     "--probe-url", "http://127.0.0.1:9/"},
                                    dir, {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY"}, display_env(),
                                    "game_");
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < until) {
            const auto found = xdotool({"search", "--onlyvisible", "--name", "^Memory$"});
            if (found.status == 0 && !found.out.empty()) {
                window = found.out.substr(0, found.out.find('\n'));
                // The pointer rests on the window, so that the keys go to it without a
                // window manager to give it focus.
                xdotool({"mousemove", "--window", window, "640", "700"});
                std::this_thread::sleep_for(300ms);
                return window;
            }
            std::this_thread::sleep_for(100ms);
        }
        ADD_FAILURE() << "no window came up";
        return {};
    }

    test_programs::run_result xdotool(const std::vector<std::string>& args) {
        return test_programs::spawn(xdotool_exe, args, dir, {}, display_env(), "xdotool_")
            .wait(20s);
    }
    void click(const rect_px& r) {
        xdotool({"mousemove", "--window", window, std::to_string(r.cx()), std::to_string(r.cy()),
                 "click", "1"});
    }
    void key(const std::string& name) { xdotool({"key", name}); }

    /// Where the menu's easy button and the easy level's cards are, from a headless run of the
    /// same window size.
    std::map<std::string, rect_px> layout() {
        {
            std::ofstream script(dir / "layout.txt");
            script << "wait 0.1\ndump\nclick main_canvas/easy\nwait 2\ndump\n";
        }
        const auto r =
            test_programs::run(MEMORY_GAME_EXE,
                               {"--headless", "--script", (dir / "layout.txt").string(), "--prefs",
                                (dir / "layout.sqlite3").string(), "--window", "1280x720"},
                               dir);
        std::map<std::string, rect_px> out;
        EXPECT_EQ(r.status, 0) << r.err;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            const json dump = json::parse(line);
            for (const auto& o : dump["objects"]) {
                if (o["rect"].is_array()) {
                    const auto& r4 = o["rect"];
                    out[o["path"].get<std::string>()] = {r4[0].get<int>(), r4[1].get<int>(),
                                                         r4[2].get<int>(), r4[3].get<int>()};
                }
            }
        }
        return out;
    }

    int stored(std::string_view key, int fallback) {
        engine::preferences::set_path(prefs);
        const int value = engine::preferences::instance().get_int(key, fallback);
        engine::preferences::close_instance();
        return value;
    }

    void expect_clean_exit(const test_programs::run_result& r) {
        EXPECT_EQ(r.status, 0) << r.err;
        for (const char* sign : {"corrupted", "double free", "Aborted", "Segmentation"}) {
            EXPECT_EQ(r.err.find(sign), std::string::npos) << r.err;
        }
    }

    fs::path dir;
    fs::path prefs;
    std::string xdotool_exe;
    virtual_display display;
    test_programs::child game;
    std::string window;
};

TEST_F(memory_game_window, a_level_played_by_mouse_and_two_escapes_end_with_status_0) {
    const auto where = layout();
    ASSERT_TRUE(where.count("main_canvas/easy") == 1 && where.count("main_cards/card_5/card_ui"));
    ASSERT_FALSE(start_game().empty());
    click(where.at("main_canvas/easy"));
    // The board deals after 1.5 s; the margins leave room for a machine busy with other tests.
    std::this_thread::sleep_for(4s);
    // On a first launch every attempt in the easy level is a match: three pairs win it.
    for (int pair = 0; pair < 3; ++pair) {
        click(where.at("main_cards/card_" + std::to_string(2 * pair) + "/card_ui"));
        std::this_thread::sleep_for(600ms);
        click(where.at("main_cards/card_" + std::to_string(2 * pair + 1) + "/card_ui"));
        std::this_thread::sleep_for(2s);
    }
    key("Escape");
    std::this_thread::sleep_for(700ms);
    key("Escape");
    expect_clean_exit(game.wait(30s));
    EXPECT_EQ(stored("s10", -1), 30) << "three matches of 10 points, saved as they came";
}

TEST_F(memory_game_window, keys_reach_the_game_and_the_sound_switch_is_kept) {
    ASSERT_FALSE(start_game().empty());
    for (const char* k : {"Down", "Return", "F11", "F11", "m"}) {
        key(k);
        std::this_thread::sleep_for(300ms);
    }
    std::this_thread::sleep_for(1s);
    key("Escape");
    std::this_thread::sleep_for(700ms);
    key("Escape");
    expect_clean_exit(game.wait(30s));
    EXPECT_EQ(stored("sound_on", -1), 0);
}

TEST_F(memory_game_window, hiding_the_window_pauses_the_game_until_it_is_back_and_focused) {
    ASSERT_FALSE(start_game().empty());
    xdotool({"windowfocus", "--sync", window});
    std::this_thread::sleep_for(300ms);
    xdotool({"windowunmap", "--sync", window});
    std::this_thread::sleep_for(500ms);
    xdotool({"windowmap", "--sync", window});
    xdotool({"windowfocus", "--sync", window});
    std::this_thread::sleep_for(500ms);
    xdotool({"mousemove", "--window", window, "640", "700"});
    key("Escape");
    const auto r = game.wait(30s);
    expect_clean_exit(r);
    const auto paused = r.err.find("Paused: the window is hidden, minimised or not focused");
    ASSERT_NE(paused, std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Resumed", paused), std::string::npos) << r.err;
}

TEST_F(memory_game_window, sigterm_ends_the_game_with_status_0) {
    ASSERT_FALSE(start_game().empty());
    std::this_thread::sleep_for(500ms);
    game.process.send(SIGTERM);
    expect_clean_exit(game.wait(30s));
}

TEST_F(memory_game_window, closing_the_window_ends_the_game_with_status_0) {
    ASSERT_FALSE(start_game().empty());
    std::this_thread::sleep_for(500ms);
    const auto closed =
        test_programs::spawn(X11_CLOSE_WINDOW_EXE, {window}, dir, {}, display_env(), "close_")
            .wait(20s);
    ASSERT_EQ(closed.status, 0) << closed.err;
    expect_clean_exit(game.wait(30s));
}

}  // namespace
