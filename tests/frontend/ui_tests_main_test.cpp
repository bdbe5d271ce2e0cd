/*
 * Checks the component that forces the rating prompt open for testing. Two small scenes differ in
 * where the prompt sits: as a child of the component's object, where RateUs finds it, or beside
 * it, where RateUs logs an error instead. The fixture stores the answer Never first, so an
 * unforced Show is refused and a prompt that opens must have been forced.
 */
#include "frontend/ui_tests_main.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "engine/core/world.hpp"
#include "engine/platform/clock.hpp"
#include "engine/platform/preferences.hpp"
#include "engine/testing/harness.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/ui_element.hpp"
#include "frontend/rate_us.hpp"
#include "frontend/user_data.hpp"

namespace {

namespace fs = std::filesystem;

// Builds a complete prompt under `parent`: a canvas, a panel "bg" and the rate_us component. Both
// scenes share it, so the parent is the one thing that differs between them.
engine::object& add_prompt(engine::object& parent, const char* name) {
    engine::object& prompt = parent.add_child(name);
    prompt.add_component<engine::canvas>(engine::canvas::scaling::one_unit_per_pixel, 100);
    prompt.add_child("bg").add_component<engine::ui_rect>(engine::vec2{400.0f, 760.0f});
    prompt.add_component<rate_us>();
    return prompt;
}

struct scenes_registered {
    scenes_registered() {
        engine::register_scene("ui_tests_minimal", [](engine::world&, engine::object& root) {
            engine::object& tests = root.add_child("ui_tests_main");
            tests.add_component<ui_tests_main>();
            add_prompt(tests, "rate_us");
        });
        // The prompt is a sibling, not a child: the component does not look there.
        engine::register_scene("ui_tests_misplaced", [](engine::world&, engine::object& root) {
            root.add_child("ui_tests_main").add_component<ui_tests_main>();
            add_prompt(root, "rate_us");
        });
    }
} const registered;

// A device where the prompt would never open on its own: answered Never, first launch, no
// level started, and the probe never ran in this process.
class ui_tests_main_test : public ::testing::Test {
  protected:
    // The path and the clock come before user_data, whose constructor writes the first keys to the
    // store. The folder has no counter per test; TearDown deletes it, so the next test begins with
    // an empty one.
    void SetUp() override {
        _folder = fs::temp_directory_path() / ("ui_tests_main_test_" + std::to_string(::getpid()));
        fs::create_directories(_folder);
        engine::preferences::set_path(_folder / "prefs.sqlite3");
        engine::set_clock_override(638'501'616'000'000'000);
        user_data fresh_device;
        // Recorded after construction so that it replaces the initial values. It goes into the
        // preferences, where the prompt's own user data finds it.
        fresh_device.UpdateRateUs(user_data::RateUsParam::Never);
    }
    void TearDown() override {
        // Closed first, so the database is not open while its folder is deleted.
        engine::preferences::close_instance();
        engine::reset_clock();
        std::error_code ec;
        fs::remove_all(_folder, ec);
    }
    fs::path _folder;
};

}  // namespace

TEST_F(ui_tests_main_test, rate_us_forces_the_child_prompt_open_past_every_rule) {
    engine::testing::harness h;
    ASSERT_TRUE(h.load("ui_tests_minimal"));
    h.step();
    auto& prompt = *h.find("ui_tests_main/rate_us")->get_component<rate_us>();
    // Confirms that the rules really refuse here; otherwise the opening below would not prove that
    // RateUs forces it.
    ASSERT_FALSE(prompt.Show([] {}, false));
    EXPECT_FALSE(h.find("ui_tests_main/rate_us")->get_component<engine::canvas>()->enabled);

    auto& tests = *h.find("ui_tests_main")->get_component<ui_tests_main>();
    tests.RateUs();
    EXPECT_TRUE(prompt.is_shown());
    EXPECT_TRUE(h.find("ui_tests_main/rate_us")->get_component<engine::canvas>()->enabled);
    // Forced again while shown: still shown, and the answer closes it once.
    tests.RateUs();
    EXPECT_TRUE(prompt.is_shown());
    // One answer is enough although the prompt was forced twice: the second call does not stack
    // another showing.
    prompt.LaterClicked();
    EXPECT_FALSE(prompt.is_shown());
    EXPECT_TRUE(h.log().errors().empty());
}

TEST_F(ui_tests_main_test, without_a_child_prompt_it_logs_the_problem_and_opens_nothing) {
    engine::testing::harness h;
    ASSERT_TRUE(h.load("ui_tests_misplaced"));
    h.step();
    // The call must return normally without a prompt to open; the problem goes to the log.
    h.find("ui_tests_main")->get_component<ui_tests_main>()->RateUs();
    // The prompt does exist in this scene, so this shows that the search stays below the
    // component's own object.
    EXPECT_FALSE(h.find("rate_us")->get_component<rate_us>()->is_shown());
    // The whole list is compared, so one call must log this message once and no other error.
    EXPECT_EQ(
        h.log().errors(),
        std::vector<std::string>{"ui_tests_main: no child \"rate_us\" with a rate_us component"});
}
