/*
 * Opens the scene named ui_tests and checks its two ways out: the button that forces the rate
 * prompt open, and the one that returns to the start scene. The fixture first stores the answer
 * Never, so a prompt that appears must have been forced. It also aims the network probe at a
 * closed local port, because leaving for the start scene can start it. Answers are checked through
 * the "ruc" count, which lives in a preferences store shared by both window shapes of the first
 * test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "engine/core/world.hpp"
#include "engine/formats/picture.hpp"
#include "engine/platform/app_services.hpp"
#include "engine/platform/clock.hpp"
#include "engine/platform/preferences.hpp"
#include "engine/platform/web_request.hpp"
#include "engine/render/resources.hpp"
#include "engine/testing/harness.hpp"
#include "engine/ui/canvas.hpp"
#include "frontend/rate_us.hpp"
#include "frontend/ui_tests_main.hpp"
#include "frontend/user_data.hpp"
#include "scenes/registry.hpp"
#include "tests/engine/platform/loopback_http_server.hpp"

namespace {

namespace fs = std::filesystem;

// When MEMORY_SHOTS_DIR names a folder, the captures are written there to be looked at.
void keep_shot(const engine::picture& pic, const std::string& name) {
    const char* folder = std::getenv("MEMORY_SHOTS_DIR");
    if (folder == nullptr || *folder == '\0') {
        return;
    }
    std::vector<unsigned char> png;
    std::string error;
    // ASSERT_TRUE leaves only this helper on failure, so the test that asked for the capture still
    // runs to its end.
    ASSERT_TRUE(engine::encode_png(pic, png, error)) << error;
    std::ofstream(fs::path(folder) / (name + ".png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

// The test scene on a device where the prompt would never open on its own.
class ui_tests_scene_test : public ::testing::Test {
  protected:
    void SetUp() override {
        // The name holds just the process id, so the tests of one process reuse this path one
        // after another. Each starts clean because TearDown removes the folder.
        _folder = fs::temp_directory_path() / ("ui_tests_scene_test_" + std::to_string(::getpid()));
        fs::create_directories(_folder);
        engine::preferences::set_path(_folder / "prefs.sqlite3");
        engine::set_clock_override(638'501'616'000'000'000);
        engine::resources::set_data_path(MEMORY_SOURCE_ASSETS);
        // The start scene's probe must not leave the machine.
        engine::set_probe_url(_nowhere.url());
        scenes::register_all();
        // The path is set above, so this answer goes into the temporary store and not into another
        // one.
        user_data fresh_device;
        fresh_device.UpdateRateUs(user_data::RateUsParam::Never);
    }
    void TearDown() override {
        engine::preferences::close_instance();
        engine::reset_clock();
        engine::reset_app_services();
        // Web requests are shut down here because the start scene may have begun a probe during
        // the test.
        engine::shutdown_web_requests();
        std::error_code ec;
        fs::remove_all(_folder, ec);
    }
    fs::path _folder;
    test_support::closed_loopback_port _nowhere;
};

}  // namespace

// Runs once in landscape and once in portrait, with a new harness each time but the same stored
// preferences.
TEST_F(ui_tests_scene_test, its_button_forces_the_prompt_open_and_an_answer_closes_it) {
    for (const auto& [width, height] : {std::pair{1280, 720}, std::pair{720, 1280}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        engine::testing::harness h(width, height);
        ASSERT_TRUE(h.load("ui_tests"));
        h.step(2);
        engine::object* holder = h.find("ui_tests_main");
        ASSERT_NE(holder, nullptr);
        ASSERT_NE(holder->get_component<ui_tests_main>(), nullptr);
        engine::object* prompt_object = h.find("ui_tests_main/rate_us");
        ASSERT_NE(prompt_object, nullptr);
        auto& prompt = *prompt_object->get_component<rate_us>();
        EXPECT_FALSE(prompt.is_shown());
        keep_shot(h.capture(), "ui_tests_" + std::to_string(width) + "x" + std::to_string(height));

        // Read afresh in each pass: SetUp has already recorded an answer and the first pass adds
        // two more, so only the difference is fixed.
        const int answers_before = engine::preferences::instance().get_int("ruc", -1);
        ASSERT_TRUE(h.click(*h.find("ui_tests_main/RateUs")));
        EXPECT_TRUE(prompt.is_shown());
        // Showing the prompt switches its canvas on within the press itself, before another frame
        // is stepped.
        EXPECT_TRUE(prompt_object->get_component<engine::canvas>()->enabled);
        h.step(2);
        keep_shot(h.capture(),
                  "ui_tests_open_" + std::to_string(width) + "x" + std::to_string(height));
        // The prompt lies over the scene's buttons: a press there is an outside click.
        ASSERT_TRUE(h.click(*h.find("ui_tests_main/back")));
        EXPECT_FALSE(prompt.is_shown());
        // The active scene is still ui_tests, which proves that the press on "back" reached the
        // prompt's backdrop and not the button underneath.
        EXPECT_EQ(h.get_world().active_scene_name(), "ui_tests");

        ASSERT_TRUE(h.click(*h.find("ui_tests_main/RateUs")));
        h.step();
        ASSERT_TRUE(h.click(*h.find("ui_tests_main/rate_us/bg/later")));
        EXPECT_FALSE(prompt.is_shown());
        // Two answers per pass: the outside click above and the "later" button here.
        EXPECT_EQ(engine::preferences::instance().get_int("ruc", -1), answers_before + 2);
        EXPECT_TRUE(h.log().errors().empty());
    }
}

// With the prompt hidden, the same "back" button that was covered in the test above takes the
// press and changes the scene.
TEST_F(ui_tests_scene_test, its_menu_button_returns_to_the_start_scene) {
    engine::testing::harness h;
    ASSERT_TRUE(h.load("ui_tests"));
    h.step(2);
    ASSERT_TRUE(h.click(*h.find("ui_tests_main/back")));
    EXPECT_EQ(h.get_world().active_scene_name(), "start_scene");
}
