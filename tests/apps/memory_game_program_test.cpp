/*
 * Runs the built memory game as a child process and checks its exit status, its error text and the
 * JSON it dumps. The base fixture gives a test its own folder; play() writes a script there and
 * starts the program, dumps() parses the output and object_at() picks one object out of it. Runs
 * that name the same preferences file share its state, which the rate button tests need to reach a
 * third launch. Status 0 is a good run, 1 a failed script or a lacking display, and 2 a refused
 * command line. The last fixture drives run.sh in the same way.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "../engine/platform/loopback_http_server.hpp"
#include "engine/testing/program_runner.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test_support::loopback_http_server;

/// A temporary folder with the program's preferences file and scripts.
struct memory_game_program : ::testing::Test {
    // Holds whatever a test writes: scripts, preferences, copied assets, screenshots. TearDown
    // deletes the whole folder, so nothing a test wants to keep may go here.
    fs::path dir;
    void SetUp() override {
        // The process id and the test name together keep the folder apart from those of other
        // tests, also when several test processes run at the same time.
        dir = fs::temp_directory_path() /
              ("memory_program_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the game headless with the given script text. Calls within one test use the same
    // prefs.sqlite3, so a second call is a second launch with the first one's stored state, while
    // script.txt is overwritten. Options in extra go after the fixed ones.
    test_programs::run_result play(const std::string& script, const std::string& probe_url,
                                   std::vector<std::string> extra = {}) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the child process opens the script.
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
    // Reads the output as one JSON document per line, in the order the script dumped them. Output
    // that is empty gives an empty vector; a line that is not JSON makes json::parse throw, which
    // fails the test.
    static std::vector<json> dumps(const std::string& out) {
        std::vector<json> all;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            all.push_back(json::parse(line));
        }
        return all;
    }
    // Looks an object up by its full path, such as main_canvas/easy/caption, and returns the first
    // match or nullptr. The pointer goes into the dump that was passed in, so that dump has to
    // outlive it.
    static const json* object_at(const json& dump, const std::string& path) {
        for (const auto& o : dump["objects"]) {
            if (o["path"] == path) {
                return &o;
            }
        }
        return nullptr;
    }
};

// A loopback address, so a run that is given it sends nothing off the machine. The tests count on
// the probe failing there, which keeps the rate button hidden.
const char* no_network = "http://127.0.0.1:9/";

// Goes over one mistake of each sort: an unknown option, three values out of form or range, and an
// option that lacks its partner. The message has to quote the option, which is args[0] in all five
// cases.
TEST_F(memory_game_program, a_bad_command_line_is_one_clear_line_and_status_2) {
    for (std::vector<std::string> args : {std::vector<std::string>{"--bogus"},
                                          {"--window", "10x10"},
                                          {"--lang", "fr"},
                                          {"--seed", "0abc"},
                                          {"--headless"}}) {
        const auto r = test_programs::run(MEMORY_GAME_EXE, args, dir);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_NE(r.err.find(args[0]), std::string::npos) << r.err;
        // One newline in the whole error text means one line, with no usage text printed after it.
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
    // Here the object exists but cannot be pressed, which is a different message from a path that
    // finds nothing.
    const auto no_press = play("click main_canvas/title\n", no_network);
    EXPECT_EQ(no_press.status, 1);
    EXPECT_NE(no_press.err.find("script line 1: 'main_canvas/title' takes no press"),
              std::string::npos);
    // An unknown command is a script error with status 1, not a command line error with status 2.
    EXPECT_EQ(play("jump 3\n", no_network).status, 1);
}

TEST_F(memory_game_program, the_dump_describes_the_menu) {
    const auto r = play("wait 0.2\ndump\n", no_network);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto all = dumps(r.out);
    ASSERT_EQ(all.size(), 1u);
    const json& d = all[0];
    EXPECT_EQ(d["scene"], "start_scene");
    // Game time moves in whole frames, so the wait may end a little past 0.2 seconds; the
    // tolerance leaves room for that.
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
    // Each launch waits on the probe's answer, not on game time: a loaded machine may take
    // longer than any fixed time to answer even on 127.0.0.1.
    auto rate_button_shown = [&](const char* url) {
        // All launches go through play() and so share one preferences file, which is what lets the
        // program count them. wait-probe also has to end when the probe fails, or the fourth
        // launch below would not get as far as its dump.
        const auto r = play("wait-probe\nframes 1\ndump\n", url);
        EXPECT_EQ(r.status, 0) << r.err;
        const auto all = dumps(r.out);
        return !all.empty() && (*object_at(all[0], "main_canvas/RateUsBtn"))["active"].get<bool>();
    };
    const std::string online = server.url("/generate_204");
    EXPECT_FALSE(rate_button_shown(online.c_str()));
    EXPECT_FALSE(rate_button_shown(online.c_str()));
    EXPECT_TRUE(rate_button_shown(online.c_str()));
    // This is the fourth launch, so the count alone would allow the button; it stays hidden
    // because the probe did not get through.
    EXPECT_FALSE(rate_button_shown(no_network));
    // Three launches used the server's address, so at least three requests must have arrived. More
    // are allowed, in case a launch asks again.
    EXPECT_GE(server.request_count(), 3u);
}

TEST_F(memory_game_program, the_back_key_on_the_menu_ends_the_program) {
    // The dump after the key is there to show that it is not reached: the program has ended with
    // status 0 and the output is empty.
    const auto r = play("frames 2\nkey back\ndump\n", no_network);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.empty());
}

TEST_F(memory_game_program, the_rate_button_opens_the_store_page_as_a_logged_url) {
    loopback_http_server server;
    const std::string online = server.url("/");
    // Two launches come first, so that the play() below is the third one and finds the button
    // shown. Their results are not looked at.
    for (int i = 0; i < 2; ++i) {
        play("frames 1\n", online);
    }
    // The page address is written to the error stream, where the test can read it. The bundle id
    // contains a space on purpose: it has to come out as %20 in the query.
    const auto r =
        play("wait-probe\nframes 1\nclick main_canvas/RateUsBtn\n", online,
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
    // The header fields read below end with byte 23, so a longer file is needed before be32 may
    // index into it.
    ASSERT_GT(png.size(), 24u);
    // A PNG file starts with the byte 0x89, and the letters follow at offsets 1 to 3.
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // Reads four bytes as a big-endian number, the order PNG uses. The casts matter where char is
    // signed: 640 is stored as 0, 0, 2, 128, and a 128 read as a negative char would spoil the
    // upper bits. With them it is 2 * 256 + 128.
    auto be32 = [&](std::size_t at) {
        return (static_cast<unsigned char>(png[at]) << 24) |
               (static_cast<unsigned char>(png[at + 1]) << 16) |
               (static_cast<unsigned char>(png[at + 2]) << 8) |
               static_cast<unsigned char>(png[at + 3]);
    };
    // The first PNG chunk starts after the 8-byte signature with 4 bytes of length and 4 of type,
    // so the width is at offset 16 and the height at 20.
    EXPECT_EQ(be32(16), 640);
    EXPECT_EQ(be32(20), 360);
}

// Without these the child has no display, and SDL cannot fall back on the dummy video driver
// that the test run sets, so a window that opened by mistake fails instead of running on.
const std::vector<std::string> no_display_env{"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};

// Lists the cards of a dump as path=tag in dump order, so two boards compare equal when the same
// tags lie in the same places. The tag is written with dump(), which works whatever JSON type it
// has.
std::vector<std::string> card_tags(const json& dump) {
    std::vector<std::string> tags;
    for (const auto& o : dump["objects"]) {
        if (o.contains("card")) {
            tags.push_back(o["path"].get<std::string>() + "=" + o["card"]["tag"].dump());
        }
    }
    return tags;
}

// Unlike the looser test above, this one fixes the full wording, so a changed message in the
// program has to be changed here too. It covers both ways of writing a value, after a space and
// after an equals sign.
TEST_F(memory_game_program, a_bad_command_line_is_refused_with_one_exact_line) {
    struct bad_case {
        std::vector<std::string> args;
        std::string line;
    };
    // Some rows are edge cases. With --bogus=3 the message names the option without its value.
    // 18446744073709551616 is 2 to the 64th, one more than an unsigned 64-bit number holds, and
    // must be refused rather than wrapped to 0. An empty value counts as a missing one, but
    // --headless= is refused because the option takes none at all.
    const std::vector<bad_case> cases{
        {{"--bogus"}, "memory-game: unknown option '--bogus' (see --help)"},
        {{"--bogus=3"}, "memory-game: unknown option '--bogus' (see --help)"},
        {{"level"}, "memory-game: unknown option 'level' (see --help)"},
        {{"--seed", "-1"}, "memory-game: --seed takes a non-negative whole number, not '-1'"},
        {{"--seed=0abc"}, "memory-game: --seed takes a non-negative whole number, not '0abc'"},
        {{"--seed=18446744073709551616"},
         "memory-game: --seed takes a non-negative whole number, not '18446744073709551616'"},
        {{"--seed"}, "memory-game: option --seed needs a value"},
        {{"--seed="}, "memory-game: option --seed needs a value"},
        {{"--data-path", ""}, "memory-game: option --data-path needs a value"},
        {{"--window=10x10"},
         "memory-game: --window takes WIDTHxHEIGHT (64 to 16384 each), not '10x10'"},
        {{"--window", "800"},
         "memory-game: --window takes WIDTHxHEIGHT (64 to 16384 each), not '800'"},
        {{"--lang=fr"}, "memory-game: --lang takes en, ru or ar, not 'fr'"},
        {{"--dt=0"}, "memory-game: --dt takes seconds above 0 and at most 1, not '0'"},
        {{"--fullscreen=yes"}, "memory-game: --fullscreen takes no value"},
        {{"--help=1"}, "memory-game: --help takes no value"},
        {{"--headless="}, "memory-game: --headless takes no value"},
        {{"--headless"}, "memory-game: --headless needs --script FILE"},
        {{"--script=run.txt"}, "memory-game: --script runs only with --headless"},
    };
    for (const auto& c : cases) {
        const auto r = test_programs::run(MEMORY_GAME_EXE, c.args, dir);
        EXPECT_EQ(r.status, 2) << c.line;
        EXPECT_EQ(r.err, c.line + "\n");
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

TEST_F(memory_game_program, every_valued_option_takes_its_value_after_an_equals_sign) {
    std::ofstream(dir / "deal.txt") << "frames 40\ndump\n";
    // Gives the first dump of a run, or a null json when there was none, which the is_object check
    // below turns into a failure.
    auto run_with = [&](const std::vector<std::string>& args) {
        const auto r = test_programs::run(MEMORY_GAME_EXE, args, dir);
        EXPECT_EQ(r.status, 0) << r.err;
        const auto all = dumps(r.out);
        return all.empty() ? json() : all[0];
    };
    const std::string script = (dir / "deal.txt").string();
    // This run and the next differ in how the values are written and in the preferences file.
    // Separate files keep the first run's stored state from reaching the second and making the
    // dumps differ.
    const json joined =
        run_with({"--headless", "--script=" + script, "--prefs=" + (dir / "a.sqlite3").string(),
                  "--probe-url=" + std::string(no_network),
                  std::string("--data-path=") + MEMORY_SOURCE_ASSETS, "--window=640x360",
                  "--seed=3", "--lang=ru", "--scene=6_cards", "--dt=0.05"});
    const json apart =
        run_with({"--headless", "--script", script, "--prefs", (dir / "b.sqlite3").string(),
                  "--probe-url", no_network, "--data-path", MEMORY_SOURCE_ASSETS, "--window",
                  "640x360", "--seed", "3", "--lang", "ru", "--scene", "6_cards", "--dt", "0.05"});
    ASSERT_TRUE(joined.is_object());
    // Compares the whole dumps, so an option that was lost in one of the two forms shows up
    // wherever it has an effect. The checks that follow make sure the values were used and not
    // ignored in both.
    EXPECT_EQ(joined, apart);
    EXPECT_EQ(joined["scene"], "6_cards");
    EXPECT_EQ(joined["window"], json::parse("[640, 360]"));
    // The script runs 40 frames of 0.05 seconds each, which makes 2 seconds.
    EXPECT_NEAR(joined["time"].get<double>(), 2.0, 1e-6);
    EXPECT_EQ((*object_at(joined, "win_game/win_txt"))["text"], "Вау");
    EXPECT_TRUE(fs::exists(dir / "a.sqlite3"));
    // Another seed deals another board, so the seed did reach the generator.
    const json other = run_with(
        {"--headless", "--script=" + script, "--prefs=" + (dir / "c.sqlite3").string(),
         "--probe-url=" + std::string(no_network), "--seed=4", "--scene=6_cards", "--dt=0.05"});
    // This run leaves out the language and the window size, so the cards alone are compared and
    // not the whole dumps.
    EXPECT_NE(card_tags(joined), card_tags(other));
}

TEST_F(memory_game_program, the_store_options_take_their_value_after_an_equals_sign) {
    loopback_http_server server;
    ASSERT_TRUE(server.running());
    const std::string online = server.url("/");
    std::ofstream(dir / "rate.txt") << "wait-probe\nframes 1\nclick main_canvas/RateUsBtn\n";
    const std::vector<std::string> args{"--headless", "--script=" + (dir / "rate.txt").string(),
                                        "--prefs=" + (dir / "prefs.sqlite3").string(),
                                        "--probe-url=" + online};
    // The rate button shows from the third launch on, once the probe got through.
    for (int i = 0; i < 2; ++i) {
        test_programs::run(MEMORY_GAME_EXE, args, dir);
    }
    // The first two launches run without the store options; the third adds them to the same script
    // and preferences, and its click is the one that logs the page.
    auto with_store = args;
    with_store.insert(with_store.end(), {"--bundle-id=org.example.eq", "--store-host=s.example"});
    const auto r = test_programs::run(MEMORY_GAME_EXE, with_store, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("open url: https://s.example/store/apps/details?id=org.example.eq"),
              std::string::npos)
        << r.err;
    EXPECT_GE(server.request_count(), 3u);
}

TEST_F(memory_game_program, a_data_path_without_the_pictures_the_game_starts_with_is_refused) {
    const fs::path data = dir / "data";
    struct data_case {
        std::string what;
        std::function<void()> spoil;  // turns a whole copy of the assets into the case
        std::string problem;          // after "the data folder 'DIR'"
    };
    // The lambdas hold data by reference and change the folder on disk when called. They expect a
    // full copy of the assets there, which the loop below makes before each case.
    const std::vector<data_case> cases{
        {"missing", [&] { fs::remove_all(data); }, " does not exist"},
        {"a file",
         [&] {
             fs::remove_all(data);
             std::ofstream(data) << "not a folder";
         },
         " is not a folder"},
        {"a folder without Resources/",
         [&] {
             fs::remove_all(data);
             fs::create_directories(data / "assets");
         },
         " has no Resources/ folder; is it the game's assets folder?"},
        {"no card folder", [&] { fs::remove_all(data / "Resources" / "cards_front"); },
         " has no card pictures in Resources/cards_front/"},
        {"cards that are no pictures",
         [&] {
             // Three things that must not pass as a card: a folder whose name ends in .png, a .png
             // file that holds plain text, and a file of another type. The name alone is therefore
             // not enough.
             fs::remove_all(data / "Resources" / "cards_front");
             fs::create_directories(data / "Resources" / "cards_front" / "more.png");
             std::ofstream(data / "Resources" / "cards_front" / "01_cat.png") << "text";
             std::ofstream(data / "Resources" / "cards_front" / "LICENSE.txt") << "CC0";
         },
         " has no card pictures in Resources/cards_front/"},
        {"no menu button or click",
         [&] {
             // Two files go at once, to show that the message lists all that is missing on one
             // line, with a comma between.
             fs::remove(data / "Resources" / "ui" / "button.png");
             fs::remove(data / "Resources" / "sounds" / "click.wav");
         },
         " lacks the menu's Resources/ui/button.png, Resources/sounds/click.wav"},
        {"no menu font", [&] { fs::remove_all(data / "Resources" / "Fonts"); },
         " lacks the menu's Resources/Fonts/Oswald-SemiBold.ttf"},
    };
    std::ofstream(dir / "menu.txt") << "frames 1\ndump\n";
    const fs::path prefs = dir / "prefs.sqlite3";
    for (const auto& c : cases) {
        // A case may have left a changed folder, a plain file or nothing under this name;
        // remove_all copes with all three, so the copy starts from an empty place.
        fs::remove_all(data);
        fs::copy(MEMORY_SOURCE_ASSETS, data, fs::copy_options::recursive);
        c.spoil();
        const auto r = test_programs::run(MEMORY_GAME_EXE,
                                          {"--headless", "--script", (dir / "menu.txt").string(),
                                           "--prefs", prefs.string(), "--data-path", data.string()},
                                          dir);
        EXPECT_EQ(r.status, 2) << c.what;
        EXPECT_EQ(r.err, "memory-game: the data folder '" + data.string() + "'" + c.problem + "\n")
            << c.what;
        EXPECT_TRUE(r.out.empty()) << c.what;
        // A refused run must not have created the preferences file. Since none of the cases leaves
        // one behind, the check stays valid for the next case.
        EXPECT_FALSE(fs::exists(prefs)) << c.what << ": the game started";
    }
    // One card picture is enough to start.
    fs::remove_all(data);
    fs::copy(MEMORY_SOURCE_ASSETS, data, fs::copy_options::recursive);
    for (const auto& e : fs::directory_iterator(data / "Resources" / "cards_front")) {
        if (e.path().filename() != "01_octopus.png") {
            fs::remove(e.path());
        }
    }
    const auto r = test_programs::run(
        MEMORY_GAME_EXE,
        {"--headless", "--script", (dir / "menu.txt").string(), "--prefs", prefs.string(),
         "--probe-url", no_network, "--data-path=" + data.string()},
        dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dumps(r.out).size(), 1u);
}

TEST_F(memory_game_program, an_unknown_scene_is_refused_with_the_sorted_list_of_scenes) {
    const auto r = test_programs::run(MEMORY_GAME_EXE, {"--scene", "nowhere"}, dir, no_display_env);
    EXPECT_EQ(r.status, 2);
    const std::string head = "memory-game: no scene named 'nowhere'; the scenes are ";
    // The position 0 makes rfind test for a prefix. It has to hold before the text is cut below,
    // because substr throws when the start lies past the end.
    ASSERT_EQ(r.err.rfind(head, 0), 0u) << r.err;
    ASSERT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    std::vector<std::string> listed;
    // Cuts off the sentence before the names and the final newline, which leaves the names with a
    // comma and a space between them. Splitting at the commas leaves a space before each name but
    // the first, and the loop drops it.
    std::istringstream list(r.err.substr(head.size(), r.err.size() - head.size() - 1));
    for (std::string name; std::getline(list, name, ',');) {
        listed.push_back(name.substr(name.front() == ' ' ? 1 : 0));
    }
    // The order is that of text, not of numbers: 20_cards comes before 6_cards because 2 sorts
    // before 6.
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end())) << r.err;
    for (const char* name : {"12_cards", "20_cards", "6_cards", "start_scene", "ui_tests"}) {
        EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name;
    }
    // Every listed name is a scene the program starts in.
    std::ofstream(dir / "look.txt") << "frames 1\ndump\n";
    for (const auto& name : listed) {
        // Without the stored state of the scene before, each scene is started as on a first
        // launch.
        fs::remove(dir / "prefs.sqlite3");
        const auto started = test_programs::run(
            MEMORY_GAME_EXE,
            {"--headless", "--script", (dir / "look.txt").string(), "--prefs",
             (dir / "prefs.sqlite3").string(), "--probe-url", no_network, "--scene=" + name},
            dir);
        EXPECT_EQ(started.status, 0) << name << ": " << started.err;
        const auto all = dumps(started.out);
        ASSERT_EQ(all.size(), 1u) << name;
        EXPECT_EQ(all[0]["scene"], name);
    }
}

TEST_F(memory_game_program, the_help_names_every_script_command_and_key) {
    const auto r = test_programs::run(MEMORY_GAME_EXE, {"--help"}, dir, no_display_env);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.err.empty()) << r.err;
    const auto block = r.out.find("\nScript commands (--headless --script FILE):\n");
    ASSERT_NE(block, std::string::npos) << r.out;
    // The general options come before the script commands. A missing --dt fails here as well,
    // since npos is larger than any position.
    EXPECT_LT(r.out.find("--dt SECONDS"), block);
    const std::string commands = r.out.substr(block);
    // The newline and the two spaces tie each pattern to the start of a help line, so a command
    // that is merely mentioned in a description does not count.
    for (const char* command :
         {"\n  wait SECONDS ", "\n  frames N ", "\n  click PATH ", "\n  click-at X Y ",
          "\n  key KEY ", "\n  screenshot FILE ", "\n  dump ", "\n  quit "}) {
        EXPECT_NE(commands.find(command), std::string::npos) << command;
    }
    const auto keys = commands.find("KEY: ");
    ASSERT_NE(keys, std::string::npos);
    // Cuts out the text between the two headings, so that a key is looked for in the list of keys
    // and not in the rest of the help.
    const std::string key_text = commands.substr(keys, commands.find("PATH: ") - keys);
    for (const char* key : {"back", "left", "right", "up", "down", "w", "a", "s", "d", "enter",
                            "space", "tab", "shift+tab", "m", "f11", "alt+enter"}) {
        const std::string word = key;
        bool named = false;
        // A key counts when it stands as a word of its own, with a space or newline before it and
        // a comma or space after it. So w is not found inside down, nor tab inside shift+tab.
        for (const char before : {' ', '\n'}) {
            for (const char after : {',', ' '}) {
                named = named || key_text.find(before + word + after) != std::string::npos;
            }
        }
        EXPECT_TRUE(named) << key << " in " << key_text;
    }
    EXPECT_NE(commands.find("PATH: "), std::string::npos);
    EXPECT_NE(commands.find("DontDestroyOnLoad/"), std::string::npos);
}

TEST_F(memory_game_program, without_a_display_a_window_is_refused_with_the_ways_to_run_it) {
    const fs::path prefs = dir / "prefs.sqlite3";
    const auto r =
        test_programs::run(MEMORY_GAME_EXE, {"--prefs", prefs.string()}, dir, no_display_env);
    // The command line is in order here and the surroundings are not, so the status is 1 and not
    // 2.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "memory-game: no display found; run it without a window with --headless --script "
              "FILE, or under a virtual display with 'xvfb-run memory-game'\n");
    // The program names its own command; the advice with run.sh in it belongs to the launcher,
    // which is tested further down.
    EXPECT_EQ(r.err.find("run.sh"), std::string::npos);
    EXPECT_FALSE(fs::exists(prefs));
    // A bad command line is still a bad command line without a display.
    EXPECT_EQ(test_programs::run(MEMORY_GAME_EXE, {"--data-path", (dir / "none").string()}, dir,
                                 no_display_env)
                  .status,
              2);
    // The scripted mode needs no display.
    std::ofstream(dir / "one.txt") << "frames 1\ndump\n";
    const auto headless = test_programs::run(MEMORY_GAME_EXE,
                                             {"--headless", "--script", (dir / "one.txt").string(),
                                              "--prefs", prefs.string(), "--probe-url", no_network},
                                             dir, no_display_env);
    EXPECT_EQ(headless.status, 0) << headless.err;
    EXPECT_EQ(dumps(headless.out).size(), 1u);
}

/// A copy of run.sh beside stand-ins for the install and build steps and for the game, which
/// prints its arguments.
struct run_sh_launcher : memory_game_program {
    // Laid out like the real repository as far as run.sh needs it: the script at the top, its
    // helpers in scripts/ and the game in build/apps/.
    fs::path repo;
    // The base SetUp has to run first, because it creates dir, in which the small repository is
    // built.
    void SetUp() override {
        memory_game_program::SetUp();
        repo = dir / "repo";
        fs::create_directories(repo / "scripts");
        fs::create_directories(repo / "build" / "apps");
        fs::copy_file(fs::path(MEMORY_SOURCE_ASSETS) / ".." / "run.sh", repo / "run.sh");
        write_program(repo / "scripts" / "install-deps.sh", "exit 0");
        write_program(repo / "scripts" / "build.sh", "exit 0");
        write_program(repo / "build" / "apps" / "memory-game", "echo \"game $*\"");
    }
    // Writes an executable shell script. The stream is closed at the end of its statement, before
    // the file is made executable and run; Linux refuses to execute a file that is still open for
    // writing.
    static void write_program(const fs::path& p, const std::string& body) {
        std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(p, fs::perms::owner_all);
    }
};

TEST_F(run_sh_launcher, asks_for_a_display_only_when_the_game_opens_a_window) {
    struct launch_case {
        std::vector<std::string> args;
        bool needs_display;
    };
    const std::vector<launch_case> cases{
        {{}, true},
        {{"--lang", "ar"}, true},
        {{"--help"}, false},
        {{"-h"}, false},
        {{"--headless", "--script", "play.txt"}, false},
        {{"--seed", "3", "--headless", "--script=play.txt"}, false},
    };
    auto unset = no_display_env;
    // A BUILD_DIR set in the caller's environment could lead the launcher away from the build
    // folder made in SetUp.
    unset.push_back("BUILD_DIR");
    for (const auto& c : cases) {
        std::vector<std::string> args{(repo / "run.sh").string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = test_programs::run("/bin/bash", args, dir, unset);
        // The line the small game script prints for these arguments: for --lang ar it is "game
        // --lang ar". Comparing the whole output also shows that the arguments arrive unchanged
        // and in order.
        std::string joined = "game";
        for (const auto& a : c.args) {
            joined += " " + a;
        }
        if (c.needs_display) {
            EXPECT_EQ(r.status, 1) << joined;
            EXPECT_NE(r.err.find("'xvfb-run ./run.sh'"), std::string::npos) << r.err;
            EXPECT_TRUE(r.out.empty()) << joined << ": the game ran";
        } else {
            EXPECT_EQ(r.status, 0) << joined << ": " << r.err;
            EXPECT_EQ(r.out, joined + "\n");
        }
    }
}

}  // namespace
