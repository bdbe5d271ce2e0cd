// The authoring form as the program runs it: scripted runs that answer its dialogs, type into
// its fields and scroll it, and one run in a real window under Xvfb typed into by xdotool.

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/formats/picture.hpp"
#include "engine/platform/preferences.hpp"
#include "engine/testing/program_runner.hpp"
#include "engine/testing/virtual_display.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// The path under which the form's widgets sit. It has to match the scene's object names, since
// scripts and dumps both address objects by path.
constexpr const char* panel = "reskin_canvas/form_view/generatedPanel";

// Writes a picture of the given size in which every byte is 200; the tests depend on its size and
// not on its content. Missing folders on the way are created. It returns void because ASSERT_TRUE
// needs that, and a failed one leaves this helper, not the calling test.
void write_png(const fs::path& path, int width, int height) {
    // The picture takes four bytes a pixel, so 20 x 10 needs 800. Casting the width first makes
    // the whole product a size_t.
    engine::picture pic{
        width, height,
        std::vector<unsigned char>(static_cast<std::size_t>(width) * height * 4, 200)};
    std::vector<unsigned char> bytes;
    std::string error;
    ASSERT_TRUE(engine::encode_png(pic, bytes, error)) << error;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Runs the program straight into the authoring form, with a folder per test for scripts,
// preferences and pictures.
struct memory_game_reskin : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("memory_reskin_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder of the same name may remain from a run that was cut short; its preferences
        // would otherwise be loaded into the form.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Starts the form headless and runs the script to its end or to its first error. The
    // preferences file stays the same within a test, so a second call would find what the first
    // one stored.
    test_programs::run_result run_form(const std::string& script) {
        std::ofstream(dir / "script.txt") << script;
        return test_programs::run(MEMORY_GAME_EXE,
                                  {"--headless", "--script", (dir / "script.txt").string(),
                                   "--prefs", (dir / "prefs.sqlite3").string(), "--scene",
                                   "reskin_scene", "--probe-url", "http://127.0.0.1:9/"},
                                  dir);
    }
    // Turns the output into one json per line, in script order; a line that does not parse throws
    // and fails the test.
    static std::vector<json> dumps(const std::string& out) {
        std::vector<json> all;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            all.push_back(json::parse(line));
        }
        return all;
    }
    // Returns a copy, so the result may outlive the dump it came from. A path that is not found
    // records a failure with its name and gives a null json.
    static json object_at(const json& dump, const std::string& path) {
        for (const auto& o : dump["objects"]) {
            if (o["path"] == path) {
                return o;
            }
        }
        ADD_FAILURE() << "no object " << path;
        return {};
    }
    // Builds the full path of a widget, so that game_reskin1 becomes
    // reskin_canvas/form_view/generatedPanel/game_reskin1. Callers add the child they want, such
    // as /OpenFile or /HexInput.
    static std::string widget(const std::string& id) { return std::string(panel) + "/" + id; }
};

// Takes one dump of the untouched form and one after all the edits. Widget 1 gets a picture of the
// right size, widget 2 a good colour, widget 3 a bad one and widget 6 a picture that is too small;
// the export at the end has to be refused.
TEST_F(memory_game_reskin, a_script_answers_the_dialogs_types_the_colours_and_reads_the_form) {
    write_png(dir / "art" / "background.png", 2048, 1000);
    write_png(dir / "art" / "small.png", 20, 10);
    // The order of the lines matters. A dialog line queues the answer for the next dialog and so
    // stands before the click that opens it. Enter follows the typed text to hand it in. The
    // scroll brings widget 6 into view, as a click on something scrolled away is an error. The
    // path is given once bare and once in quotes, and both must work.
    const std::string script =
        "frames 3\n"
        "dump\n"
        "dialog " +
        (dir / "art" / "background.png").string() +
        "\n"
        "click " +
        widget("game_reskin1") +
        "/OpenFile\n"
        "type " +
        widget("game_reskin2") +
        "/HexInput #f441c4\n"
        "key enter\n"
        "type " +
        widget("game_reskin3") +
        "/HexInput not a colour\n"
        "key enter\n"
        "scroll reskin_canvas/form_view 880\n"
        "dialog \"" +
        (dir / "art" / "small.png").string() +
        "\"\n"
        "click " +
        widget("game_reskin6") +
        "/OpenFile\n"
        "dialog cancel\n"
        "click " +
        widget("game_reskin6") +
        "/OpenFile\n"
        "click reskin_canvas/actions/Export\n"
        "dump\n";
    const auto r = run_form(script);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto all = dumps(r.out);
    ASSERT_EQ(all.size(), 2u);
    const json& fresh = all[0];
    EXPECT_EQ(object_at(fresh, "reskin_canvas")["form"]["widgets"], 16);
    EXPECT_EQ(object_at(fresh, widget("game_reskin1"))["widget"]["message"],
              "Choose image,\nThe image size is 2048X1000");
    EXPECT_EQ(object_at(fresh, widget("game_reskin10"))["widget"]["thumbnails"], 0);

    const json& done = all[1];
    const json background = object_at(done, widget("game_reskin1"))["widget"];
    EXPECT_EQ(background["id"], "game_reskin1");
    // The size hint shown in the fresh form is gone, because the picture has the 2048 x 1000 it
    // asks for.
    EXPECT_TRUE(background["message"].is_null());
    EXPECT_EQ(background["preview"], true);
    const json pink = object_at(done, widget("game_reskin2"))["widget"];
    EXPECT_EQ(pink["swatch"], true);
    EXPECT_EQ(pink["hex"], "#f441c4");
    const json bad = object_at(done, widget("game_reskin3"))["widget"];
    EXPECT_EQ(bad["swatch"], false);
    // Tests the beginning of the message, so the text after the first sentence is free to change.
    EXPECT_EQ(bad["message"].get<std::string>().rfind("incorrect hex input.", 0), 0u);
    const json score = object_at(done, widget("game_reskin6"))["widget"];
    // The cancelled second dialog came after the small picture, so this message also shows that
    // cancelling leaves the widget as it was.
    EXPECT_EQ(score["message"],
              "Fix image, given width: 20. Fix image, given height: 10\nshould be image with size "
              "(345X150)");
    EXPECT_GT(object_at(done, "reskin_canvas/form_view")["scroll"]["offset"].get<double>(), 0.0);
    // The export stops with an error because widget 6 did not accept its picture.
    EXPECT_EQ(object_at(done, "reskin_canvas")["form"]["importErr"],
              "Error:Score background: is missing");
}

TEST_F(memory_game_reskin, script_mistakes_with_the_form_name_their_line) {
    struct mistake {
        std::string script;
        std::string error;
    };
    const std::vector<mistake> cases = {
        {"frames 3\nclick " + widget("game_reskin1") + "/OpenFile\n",
         "script line 2: the dialog \"Open File\" opened with no answer queued"},
        {"frames 3\ntype " + widget("game_reskin1") + " text\n",
         "script line 2: '" + widget("game_reskin1") + "' has no input field"},
        {"frames 3\nscroll " + widget("game_reskin1") + " 10\n",
         "script line 2: '" + widget("game_reskin1") + "' is no scroll view"},
        {"frames 3\nclick " + widget("game_reskin16") + "/Ok\n",
         "script line 2: '" + widget("game_reskin16") + "/Ok' is scrolled out of its view"},
        {"dialog \"unclosed\n", "script line 1: dialog takes PATH..., or cancel"},
    };
    for (const mistake& m : cases) {
        // Adds the script to any failure message in this pass, which tells the cases apart.
        SCOPED_TRACE(m.script);
        const auto r = run_form(m.script);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(m.error), std::string::npos) << r.err;
    }
}

TEST_F(memory_game_reskin, the_readme_s_studio_script_runs_as_written) {
    const fs::path repository = fs::path(MEMORY_SOURCE_ASSETS).parent_path();
    const std::string readme = test_programs::read_all(repository / "docs" / "authoring.md");
    const std::string lead = "these lines in `studio.txt`";
    const auto at = readme.find(lead);
    ASSERT_NE(at, std::string::npos) << "docs/authoring.md lacks the studio script";
    // Finds the first code fence after the lead sentence and steps over its three backticks and
    // the newline, four characters in all. The script then runs up to the next fence.
    const auto begin = readme.find("```\n", at) + 4;
    std::string script = readme.substr(begin, readme.find("```", begin) - begin);
    // The document's paths are the repository's; the screenshot goes here, not into docs/.
    for (std::size_t p = 0; (p = script.find(" assets/", p)) != std::string::npos;) {
        // The space before the word stays, and the six characters of "assets" are replaced by the
        // absolute path, so " assets/x.png" becomes " /repo/assets/x.png". The program then finds
        // the files whatever folder it runs in.
        script.replace(p + 1, 6, (repository / "assets").string());
        // Steps over the space and the start of the new path, so the search does not find the same
        // place again and loop for ever.
        p += 8;
    }
    const std::string shot = "screenshot docs/reskin_studio.png";
    // Checked first because replace throws when its start is npos, and a changed line in the
    // document should fail with a plain message.
    ASSERT_NE(script.find(shot), std::string::npos);
    script.replace(script.find(shot), shot.size(), "screenshot " + (dir / "shot.png").string());
    const auto r = run_form(script);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / "shot.png"));
    const json done = dumps(r.out).back();
    // The fresh form has no thumbnails here, so all 12 come from the pictures the documented
    // script chooses.
    EXPECT_EQ(object_at(done, widget("game_reskin10"))["widget"]["thumbnails"], 12);
    // The script offers a 345 x 150 picture to a widget that wants 250 x 250; the message names
    // both given sizes and the wanted one.
    EXPECT_EQ(object_at(done, widget("game_reskin11"))["widget"]["message"],
              "Fix image, given width: 345. Fix image, given height: 150\nshould be image with "
              "size (250X250)");
    EXPECT_EQ(object_at(done, "reskin_canvas")["form"]["importErr"],
              "Error:Score background: is missing");
}

TEST_F(memory_game_reskin, the_desktop_entry_starts_the_form) {
    const std::string entry =
        test_programs::read_all(fs::path(MEMORY_SOURCE_ASSETS).parent_path() / "apps" /
                                "memory_game" / "memory-reskin-studio.desktop");
    // The newlines on both sides make this a match of a whole line, so a longer name or extra
    // arguments would not pass.
    EXPECT_NE(entry.find("\nName=Memory reskin studio\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nExec=memory-game --scene reskin_scene\n"), std::string::npos) << entry;
}

// ---- In a real window -------------------------------------------------------------------

using test_programs::on_path;

// Real key presses and clicks go through an X server into the running program, and the results are
// read from its preferences file, since there is no script to dump the form. Everything is
// asynchronous, so each step polls with a time limit instead of counting on a fixed delay.
TEST_F(memory_game_reskin, in_a_window_the_form_grows_to_its_size_and_takes_typed_colours) {
    const auto xvfb = on_path("Xvfb");
    const auto xdo = on_path("xdotool");
    if (!xvfb || !xdo) {
        GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/packages-test.txt lists both)";
    }
    // Where the fields are, from a headless run of the size the form asks for.
    const auto layout = run_form("frames 3\ndump\n");
    ASSERT_EQ(layout.status, 0) << layout.err;
    const json dump = dumps(layout.out).at(0);
    // Rectangles are x, y, width and height. They fit the window later on because it grows to the
    // size the headless form was laid out for, so the clicks must wait until then.
    const json first = object_at(dump, widget("game_reskin2") + "/HexInput")["rect"];
    const json second = object_at(dump, widget("game_reskin3") + "/HexInput")["rect"];

    test_programs::virtual_display display;
    ASSERT_TRUE(display.start(*xvfb, dir, "1600x900x24")) << "Xvfb did not start";
    const std::vector<std::string> env = {"DISPLAY=" + display.name(), "SDL_AUDIODRIVER=dummy",
                                          "ASAN_OPTIONS=detect_leaks=0"};
    const fs::path prefs = dir / "window.sqlite3";
    // It starts at 800 x 600 so that growing to 1280 x 720 can be seen. SDL_VIDEODRIVER is taken
    // out of the environment because a dummy driver set for the test run would keep the game from
    // opening a window on the virtual display.
    auto game = test_programs::spawn(MEMORY_GAME_EXE,
                                     {"--prefs", prefs.string(), "--window", "800x600", "--scene",
                                      "reskin_scene", "--probe-url", "http://127.0.0.1:9/"},
                                     dir, {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY"}, env, "game_");
    // Runs one xdotool command to its end, for at most 20 seconds. Its return means the events
    // were sent, not that the game has handled them.
    auto xdotool = [&](const std::vector<std::string>& args) {
        return test_programs::spawn(*xdo, args, dir, {}, env, "xdotool_").wait(20s);
    };
    std::string window;
    for (auto until = std::chrono::steady_clock::now() + 30s;
         window.empty() && std::chrono::steady_clock::now() < until;) {
        // The anchors ask for exactly this title. Until the window is up the search fails or
        // prints nothing; after that the first output line is the window id that later commands
        // use.
        const auto found = xdotool({"search", "--onlyvisible", "--name", "^Memory$"});
        if (found.status == 0 && !found.out.empty()) {
            window = found.out.substr(0, found.out.find('\n'));
        } else {
            std::this_thread::sleep_for(100ms);
        }
    }
    ASSERT_FALSE(window.empty()) << "no window came up";
    // The form asks for a window of 1280 x 720 as it starts.
    bool grown = false;
    for (auto until = std::chrono::steady_clock::now() + 20s;
         !grown && std::chrono::steady_clock::now() < until;) {
        grown = xdotool({"getwindowgeometry", window}).out.find("Geometry: 1280x720") !=
                std::string::npos;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(grown) << xdotool({"getwindowgeometry", window}).out;
    // What the form remembers, read while it runs (the store is shared, as with the game).
    auto stored_text = [&](const char* key) {
        engine::preferences::set_path(prefs);
        std::string value = engine::preferences::instance().get_text(key, "");
        engine::preferences::close_instance();
        return value;
    };
    // Polls the stored value every 100 ms and gives up after 20 seconds. Waiting for the expected
    // text also keeps the next input from being sent too early.
    auto wait_for = [&](const char* key, const std::string& value) {
        for (auto until = std::chrono::steady_clock::now() + 20s;
             std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(100ms)) {
            if (stored_text(key) == value) {
                return true;
            }
        }
        return false;
    };

    // Clicks the middle of a rectangle, in coordinates relative to the window: for x 100, y 50,
    // width 200 and height 30 that is 200, 65.
    auto click_centre = [&](const json& r) {
        xdotool({"mousemove", "--window", window,
                 std::to_string(r[0].get<int>() + r[2].get<int>() / 2),
                 std::to_string(r[1].get<int>() + r[3].get<int>() / 2), "click", "1"});
    };
    click_centre(first);
    xdotool({"type", "--delay", "40", "#f441c5"});
    xdotool({"key", "Return"});
    ASSERT_TRUE(wait_for("clr_pckrgame_reskin2", "#f441c5")) << stored_text("clr_pckrgame_reskin2");
    // The editing keys, in the field opened again: the caret to the end, one back, one more.
    click_centre(first);
    // End puts the caret behind #f441c5, BackSpace takes the 5 away and 4 is typed in its place,
    // which gives #f441c4. The stored value changes in its last digit only if all of these keys
    // were handled.
    xdotool({"key", "End", "BackSpace", "4", "Return"});
    EXPECT_TRUE(wait_for("clr_pckrgame_reskin2", "#f441c4")) << stored_text("clr_pckrgame_reskin2");
    // "m" is the sound switch, Escape the back key: in a field they type and leave it.
    click_centre(second);
    // The word is chosen for its m. Had Escape ended the program or thrown the text away, the
    // second click and Return could not store "lime".
    xdotool({"type", "--delay", "40", "lime"});
    xdotool({"key", "Escape"});
    click_centre(second);
    xdotool({"key", "Return"});
    EXPECT_TRUE(wait_for("clr_pckrgame_reskin3", "lime")) << stored_text("clr_pckrgame_reskin3");
    game.process.send(SIGTERM);
    const auto r = game.wait(30s);
    // The game has to handle SIGTERM and finish by itself with status 0, instead of being killed
    // by the signal.
    EXPECT_EQ(r.status, 0) << r.err;

    engine::preferences::set_path(prefs);
    // The -1 is the default for a key that is not there, so getting it back means that no sound
    // setting was ever stored. It is read after the game has ended, when nothing more can be
    // written.
    EXPECT_EQ(engine::preferences::instance().get_int("sound_on", -1), -1)
        << "typing an m switched the sound";
    engine::preferences::close_instance();
}

}  // namespace
