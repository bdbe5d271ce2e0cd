/*
 * Checks the start menu's own rules: one click sound per press, colours for empty slots, and a
 * rate button that stays hidden after a failed probe. Flags and slots that outlive a scene are
 * reset for each test, so that a test acts like a newly started process with its own preferences.
 * The real scenes are registered first and the three levels are then replaced by empty ones, which
 * teardown undoes. Tests load the menu through the harness, press its buttons, and compare
 * counters and scene names before and after.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

#include "engine/audio/audio.hpp"
#include "engine/platform/app_services.hpp"
#include "engine/platform/preferences.hpp"
#include "engine/platform/web_request.hpp"
#include "engine/render/resources.hpp"
#include "engine/testing/harness.hpp"
#include "engine/ui/image.hpp"
#include "frontend/connection_manager.hpp"
#include "frontend/connection_manager_init.hpp"
#include "frontend/firebase_init.hpp"
#include "frontend/main_canvas.hpp"
#include "frontend/user_data.hpp"
#include "reskin/runtime/ReskinRunTimeManager.hpp"
#include "reskin/runtime/RunTimeReskinData.hpp"
#include "scenes/registry.hpp"
#include "tests/engine/platform/loopback_http_server.hpp"

namespace {

namespace fs = std::filesystem;

// The start menu on a fresh device in a fresh process, with empty level scenes in place of the
// real ones, so that only the menu's own rules are under test.
class start_menu_rules : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name together make the file unique, so tests can run side
        // by side without sharing a launch count.
        _prefs = fs::temp_directory_path() /
                 ("start_menu_rules_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".sqlite3");
        engine::preferences::set_path(_prefs);
        engine::resources::set_data_path(MEMORY_SOURCE_ASSETS);
        // Points at a closed local port, so the probe fails without leaving the machine unless a
        // test sets another address.
        engine::set_probe_url(_nowhere.url());
        engine::set_log_urls_instead(true);
        engine::clear_quit_request();
        // These three record what has already happened once in the process. Without the reset, a
        // later test would find the launch counted and the probe started, and its menu would do
        // neither.
        main_canvas::reset_once_opened();
        firebase_init::reset_started_once();
        connection_manager_init::reset_started_once();
        ReskinRunTimeManager::IsInReskinMode = false;
        clear_reskin_slots();
        scenes::register_all();
        // Must follow register_all, since the later registration under a name is the one that
        // counts. In the other order the real levels would come back.
        for (const char* level : {"6_cards", "12_cards", "20_cards"}) {
            engine::register_scene(level, [](engine::world&, engine::object&) {});
        }
        h = std::make_unique<engine::testing::harness>(1280, 720);
    }
    void TearDown() override {
        // The harness goes first, while the services its scene may use are still there. The store
        // is closed next, so its files are free to be deleted.
        h.reset();
        engine::shutdown_web_requests();
        engine::preferences::close_instance();
        // SQLite can keep two side files next to the database when it uses a write-ahead log.
        // Removing a file that does not exist is not an error here.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            fs::remove(fs::path(_prefs.string() + suffix));
        }
        clear_reskin_slots();
        engine::reset_app_services();
        scenes::register_all();  // the real levels again
    }

    void open_menu() {
        ASSERT_TRUE(h->load("start_scene"));
        h->step();
    }
    // Steps frames a few milliseconds apart until the process's probe routine has ended.
    void wait_for_probe() {
        // The reply needs real time, which stepping frames does not provide, hence the sleep. The
        // cap of 1000 frames at 2 ms allows at least two seconds. The loop waits for every routine
        // in the world, so the count must reach zero.
        for (int frame = 0; frame < 1000 && h->get_world().routines().count() > 0; ++frame) {
            h->step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_EQ(h->get_world().routines().count(), 0u) << "the probe has ended";
    }
    bool rate_button_shown() { return h->find("main_canvas/RateUsBtn")->active_self(); }

    fs::path _prefs;
    test_support::closed_loopback_port _nowhere;
    std::unique_ptr<engine::testing::harness> h;
};

TEST_F(start_menu_rules, each_level_button_and_the_back_key_play_one_click) {
    struct level_case {
        const char* button;
        const char* scene;
    };
    for (const level_case c :
         {level_case{"main_canvas/easy", "6_cards"}, level_case{"main_canvas/normal", "12_cards"},
          level_case{"main_canvas/hard", "20_cards"}}) {
        SCOPED_TRACE(c.button);
        open_menu();
        // The counter runs on across scenes and tests, so only its growth is compared.
        const int sounds = engine::audio::one_shots_played();
        ASSERT_TRUE(h->click(*h->find(c.button)));
        h->step();
        EXPECT_EQ(engine::audio::one_shots_played(), sounds + 1);
        EXPECT_EQ(h->get_world().active_scene_name(), c.scene);
    }
    open_menu();
    const int sounds = engine::audio::one_shots_played();
    h->press_back();
    EXPECT_EQ(engine::audio::one_shots_played(), sounds + 1);
    EXPECT_TRUE(engine::quit_requested());
}

TEST_F(start_menu_rules, a_colour_slot_left_empty_keeps_the_colour_the_scene_gave) {
    ASSERT_TRUE(h->load("start_scene"));
    RunTimeReskinData::EasyBtnColor = {};
    RunTimeReskinData::MemmoryGameColor = {};
    // The boot fill is behind us: the emptied slots stay empty on the next visit.
    h->get_world().load_scene("start_scene");
    h->step();
    auto& menu = *h->find("main_canvas")->get_component<main_canvas>();
    EXPECT_EQ(menu.LevelButtons[0]->get_color(), (engine::color{0.93f, 0.88f, 0.13f, 1.0f}));
    EXPECT_EQ(menu.MemoryGameText->get_color(), engine::white);
    // The control case: this slot was not emptied, so its button still takes the slot's colour.
    EXPECT_EQ(menu.LevelButtons[1]->get_color(), RunTimeReskinData::MediumBtnColor.value);
}

TEST_F(start_menu_rules, without_network_the_rate_button_stays_hidden_when_the_network_returns) {
    // A server that answers, but with 500, so the probe gets a reply and still fails. Its address
    // replaces the closed port from SetUp.
    test_support::loopback_http_server server({500, "Internal Server Error", ""});
    ASSERT_TRUE(server.running());
    engine::set_probe_url(server.url());
    // The connection state belongs to the process and SetUp does not reset it, so an earlier
    // success would make this test meaningless.
    ASSERT_FALSE(connection_manager::Instance().HasConnection())
        << "this test needs a process whose probe has not succeeded";
    // Two launches are counted by hand and loading the menu adds the third, which the check for 3
    // below confirms.
    user_data::Instance().IncUserSession();
    user_data::Instance().IncUserSession();  // this launch is the third
    open_menu();
    wait_for_probe();
    EXPECT_EQ(user_data::Instance().GetUserSession(), 3);
    EXPECT_FALSE(rate_button_shown());

    // From here a probe would succeed. The menu is stepped, visited again and stepped once more to
    // give a second probe every chance to start.
    server.set_response({204, "No Content", ""});
    h->step(120);
    h->get_world().load_scene("start_scene");
    h->step(120);
    EXPECT_FALSE(rate_button_shown());
    // One request in all: the button stays hidden because nothing asks again, not because a second
    // probe failed.
    EXPECT_EQ(server.request_count(), 1u);
}

}  // namespace
