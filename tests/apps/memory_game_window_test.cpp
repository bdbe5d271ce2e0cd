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
#include "engine/testing/program_runner.hpp"
#include "engine/testing/virtual_display.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

using test_programs::on_path;
using test_programs::virtual_display;

// Plays the memory game in a real X window and judges it by exit status, error output and saved
// preferences. SetUp makes a folder and a virtual display; start_game then spawns the game and
// keeps the window id that clicks and window commands aim at. Card and button positions come from
// a separate headless run at the same window size. A test waits for the game to end before it
// reads the saved preferences, and the wait also collects the output that expect_clean_exit
// searches.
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

    // Shared by the game and the X tools, so that they meet on the same display; spawn drops
    // inherited variables of these names before adding them.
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
                xdotool({"mousemove", "--sync", "--window", window, "640", "700"});
                return window;
            }
            std::this_thread::sleep_for(100ms);
        }
        const auto ended = game.process.wait_for(std::chrono::milliseconds(0));
        ADD_FAILURE() << "no window came up in 30 s; the game "
                      << (ended ? "ended with status " + std::to_string(*ended) : "still runs")
                      << " and wrote:\n"
                      << test_programs::read_all(game.err_path);
        return {};
    }

    // Waits for xdotool to end, so events are sent in the order of the calls. A run longer than 20
    // s is killed and gives status -2.
    test_programs::run_result xdotool(const std::vector<std::string>& args) {
        return test_programs::spawn(xdotool_exe, args, dir, {}, display_env(), "xdotool_")
            .wait(20s);
    }
    void click(const rect_px& r) {
        // The coordinates count from the window's corner, as the headless layout has the same
        // 1280x720 size. A rect of 100, 200, 50, 40 is clicked at 125, 220.
        xdotool({"mousemove", "--window", window, std::to_string(r.cx()), std::to_string(r.cy()),
                 "click", "1"});
    }
    // Names no window: the key goes wherever the focus is, which is why the pointer has to rest on
    // the game.
    void key(const std::string& name) { xdotool({"key", name}); }

    /// Where the menu's easy button and the easy level's cards are, from a headless run of the
    /// same window size.
    std::map<std::string, rect_px> layout() {
        {
            // The inner block closes the stream, so the script is fully written before the game
            // reads it.
            std::ofstream script(dir / "layout.txt");
            script << "wait 0.1\ndump\nclick main_canvas/easy\nwait 2\ndump\n";
        }
        // Its own preferences file keeps this run from touching the one the windowed game starts
        // with, which must still look like a first launch.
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
                    // The script dumps twice, menu and then level; a path found in both keeps its
                    // later position.
                    out[o["path"].get<std::string>()] = {r4[0].get<int>(), r4[1].get<int>(),
                                                         r4[2].get<int>(), r4[3].get<int>()};
                }
            }
        }
        return out;
    }

    int stored(std::string_view key, int fallback) {
        // Opens the game's file in the test process for one read and closes it again. Callers pass
        // -1 as fallback, which differs from the values they expect.
        engine::preferences::set_path(prefs);
        const int value = engine::preferences::instance().get_int(key, fallback);
        engine::preferences::close_instance();
        return value;
    }

    /// Waits (20 s at most) until the store the running game writes holds `value` under `key`.
    bool wait_for_stored(std::string_view key, int value) {
        for (auto until = std::chrono::steady_clock::now() + 20s;
             std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(50ms)) {
            if (stored(key, -1) == value) {
                return true;
            }
        }
        return false;
    }

    /// Waits (20 s at most) until the game's standard error holds `line` (after `after`, when
    /// given).
    bool wait_for_log(const std::string& line, const std::string& after = {}) {
        for (auto until = std::chrono::steady_clock::now() + 20s;
             std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(20ms)) {
            const std::string err = test_programs::read_all(game.err_path);
            const auto from = after.empty() ? 0 : err.find(after);
            if (from != std::string::npos && err.find(line, from) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    /// Presses Escape until the game ends (each press goes back a screen, and on the menu
    /// quits), waiting on the process in between; its end.
    test_programs::run_result escape_to_the_end() {
        for (int press = 0; press < 10; ++press) {
            key("Escape");
            if (const auto status = game.process.wait_for(1s)) {
                test_programs::run_result r;
                r.status = *status;
                r.out = test_programs::read_all(game.out_path);
                r.err = test_programs::read_all(game.err_path);
                return r;
            }
        }
        return game.wait(30s);
    }

    void expect_clean_exit(const test_programs::run_result& r) {
        EXPECT_EQ(r.status, 0) << r.err;
        // These words are searched for as well as the status, so a memory error reported in the
        // output fails the test even when the exit status is 0.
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
    // On a first launch every attempt in the easy level is a match: three pairs win it, each
    // saved as it comes. The board takes presses once it has dealt, so a pair is pressed again
    // until its points are stored (pressing a card that is already up does nothing).
    for (int pair = 0; pair < 3; ++pair) {
        bool scored = false;
        for (int attempt = 0; attempt < 10 && !scored; ++attempt) {
            click(where.at("main_cards/card_" + std::to_string(2 * pair) + "/card_ui"));
            click(where.at("main_cards/card_" + std::to_string(2 * pair + 1) + "/card_ui"));
            for (auto until = std::chrono::steady_clock::now() + 2s;
                 !scored && std::chrono::steady_clock::now() < until;
                 std::this_thread::sleep_for(50ms)) {
                scored = stored("s10", -1) == 10 * (pair + 1);
            }
        }
        ASSERT_TRUE(scored) << "pair " << pair << " was never scored";
    }
    expect_clean_exit(escape_to_the_end());
    EXPECT_EQ(stored("s10", -1), 30) << "three matches of 10 points, saved as they came";
}

TEST_F(memory_game_window, keys_reach_the_game_and_the_sound_switch_is_kept) {
    ASSERT_FALSE(start_game().empty());
    for (const char* k : {"Down", "Return", "F11", "F11", "m"}) {
        key(k);
    }
    EXPECT_TRUE(wait_for_stored("sound_on", 0)) << "the M key switched the sound off";
    expect_clean_exit(escape_to_the_end());
    EXPECT_EQ(stored("sound_on", -1), 0);
}

TEST_F(memory_game_window, hiding_the_window_pauses_the_game_until_it_is_back_and_focused) {
    ASSERT_FALSE(start_game().empty());
    const std::string paused_line = "Paused: the window is hidden, minimised or not focused";
    xdotool({"windowfocus", "--sync", window});
    xdotool({"windowunmap", "--sync", window});
    EXPECT_TRUE(wait_for_log(paused_line)) << test_programs::read_all(game.err_path);
    xdotool({"windowmap", "--sync", window});
    xdotool({"windowfocus", "--sync", window});
    EXPECT_TRUE(wait_for_log("Resumed", paused_line)) << test_programs::read_all(game.err_path);
    // The pointer rests on the window again, so that the keys reach the game.
    xdotool({"mousemove", "--window", window, "640", "700"});
    const auto r = escape_to_the_end();
    expect_clean_exit(r);
    const auto paused = r.err.find(paused_line);
    ASSERT_NE(paused, std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Resumed", paused), std::string::npos) << r.err;
}

TEST_F(memory_game_window, sigterm_ends_the_game_with_status_0) {
    ASSERT_FALSE(start_game().empty());
    game.process.send(SIGTERM);
    expect_clean_exit(game.wait(30s));
}

TEST_F(memory_game_window, closing_the_window_ends_the_game_with_status_0) {
    ASSERT_FALSE(start_game().empty());
    const auto closed =
        test_programs::spawn(X11_CLOSE_WINDOW_EXE, {window}, dir, {}, display_env(), "close_")
            .wait(20s);
    ASSERT_EQ(closed.status, 0) << closed.err;
    expect_clean_exit(game.wait(30s));
}

}  // namespace
