// The icon preview as a designer runs it: a real window under Xvfb held at 512 × 512, a real
// click on its capture button, a save dialog program on the PATH that answers at once, the
// saved PNG, and a clean exit when the window is closed.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/formats/picture.hpp"
#include "engine/io/file_io.hpp"
#include "engine/testing/program_runner.hpp"
#include "engine/testing/virtual_display.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(game_icon_window, the_preview_window_is_512_square_and_a_click_saves_the_icon) {
    const auto xvfb = test_programs::on_path("Xvfb");
    const auto xdo = test_programs::on_path("xdotool");
    if (!xvfb || !xdo) {
        GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/packages-test.txt lists both)";
    }
    // The process id keeps two runs at the same time in separate folders, and everything the test
    // writes or reads lies under this one.
    const fs::path dir =
        fs::temp_directory_path() / ("memory_icon_window_" + std::to_string(::getpid()));
    // Process ids come round again, so a folder of the same name may still be there. An icon.png
    // left in it would satisfy the exists check below without any click.
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    const fs::path saved = dir / "icon.png";
    // The game finds its save dialog as "zenity" on the PATH: this one answers at once.
    {
        std::ofstream script(dir / "bin" / "zenity");
        // The answer of the dialog is the path printed on standard output; the single quotes keep
        // a path with spaces in one piece.
        script << "#!/bin/sh\necho '" << saved.string() << "'\n";
    }
    ::chmod((dir / "bin" / "zenity").c_str(), 0755);

    test_programs::virtual_display display;
    ASSERT_TRUE(display.start(*xvfb, dir)) << "Xvfb did not start";
    const char* path = std::getenv("PATH");
    const std::vector<std::string> env = {
        "DISPLAY=" + display.name(), "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0",
        "PATH=" + (dir / "bin").string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")};
    // Each call waits for xdotool to end, at most 20 seconds, so one step is over before the next
    // begins.
    auto xdotool = [&](const std::vector<std::string>& args) {
        return test_programs::spawn(*xdo, args, dir, {}, env, "xdotool_").wait(20s);
    };
    // The size asked for differs from 512x512 on purpose: the geometry check then shows that the
    // scene holds its own size instead of obeying the option.
    test_programs::child game =
        test_programs::spawn(MEMORY_GAME_EXE,
                             {"--prefs", (dir / "prefs.sqlite3").string(), "--scene", "GameIcon",
                              "--window", "1280x720", "--probe-url", "http://127.0.0.1:9/"},
                             dir, {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY"}, env, "game_");

    std::string window;
    std::string geometry;
    const auto until = std::chrono::steady_clock::now() + 30s;
    // A window can be visible before it has its final size, so finding it is not enough to stop.
    // The loop polls until the size is right or 30 seconds have passed, and the last geometry read
    // is kept for the failure message.
    while (std::chrono::steady_clock::now() < until) {
        const auto found = xdotool({"search", "--onlyvisible", "--name", "^Memory$"});
        if (found.status == 0 && !found.out.empty()) {
            // The search prints one window id on a line; the first is taken without its line
            // break, as it is passed on as an argument.
            window = found.out.substr(0, found.out.find('\n'));
            geometry = xdotool({"getwindowgeometry", window}).out;
            if (geometry.find("Geometry: 512x512") != std::string::npos) {
                break;
            }
        }
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(window.empty()) << "no window came up";
    EXPECT_NE(geometry.find("Geometry: 512x512"), std::string::npos)
        << "asked for 1280x720, the preview holds 512x512: " << geometry;

    // The button sits at the centre of the icon.
    xdotool({"mousemove", "--sync", "--window", window, "256", "256", "click", "1"});
    // The file is renamed into place whole; the log line follows it.
    const std::string saved_line = "Saved the icon " + saved.string();
    const auto written_by = std::chrono::steady_clock::now() + 20s;
    // Waiting for the log line, which comes after the rename, means the file is complete when it
    // is read. The game is still running here, so its error output is read from the file it goes
    // to.
    while (test_programs::read_all(game.err_path).find(saved_line) == std::string::npos &&
           std::chrono::steady_clock::now() < written_by) {
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(fs::exists(saved)) << "the click saved nothing";
    std::string error;
    const auto bytes = engine::read_file_bytes(saved, error);
    ASSERT_TRUE(bytes) << error;
    const auto icon = engine::decode_picture(*bytes, error);
    ASSERT_TRUE(icon) << error;
    EXPECT_EQ(icon->width, 512);
    EXPECT_EQ(icon->height, 512);
    // A pixel takes four bytes, so index 3 is the alpha of the top left pixel.
    EXPECT_EQ(icon->rgba[3], 0) << "the mask's corner is transparent";
    // Row 256, column 16: (256 * 512 + 16) * 4 + 3 = 524355, the alpha of a pixel close to the
    // left edge at half height, which must be opaque.
    EXPECT_EQ(icon->rgba[(256u * 512u + 16u) * 4u + 3u], 255);

    // The game must still be running at this point: its window is closed from outside by id, and
    // the status read below is then that of its own way out.
    const auto closed =
        test_programs::spawn(X11_CLOSE_WINDOW_EXE, {window}, dir, {}, env, "close_").wait(20s);
    EXPECT_EQ(closed.status, 0) << closed.err;
    const auto r = game.wait(30s);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Saved the icon " + saved.string()), std::string::npos) << r.err;
    // Heap errors and crashes can leave their message in the error output, so the text is searched
    // as well as the status.
    for (const char* sign : {"corrupted", "double free", "Aborted", "Segmentation"}) {
        EXPECT_EQ(r.err.find(sign), std::string::npos) << r.err;
    }
    fs::remove_all(dir);
}

}  // namespace
