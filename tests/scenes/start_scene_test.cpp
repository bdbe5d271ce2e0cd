/*
 * Runs the real start scene and checks what happens once per process, what happens on each visit,
 * and where its buttons lead. SetUp clears the once-only flags, several reskin slots and the
 * preferences before the harness is made, so that the first load in a test acts as the boot and
 * later ones as return visits. Slots set before that first load act as values chosen in advance;
 * those changed after it show what a return visit does. The menu object is replaced on each load,
 * so tests look it up again through menu().
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "assets/generated_reskinData.hpp"
#include "engine/platform/app_services.hpp"
#include "engine/platform/preferences.hpp"
#include "engine/platform/web_request.hpp"
#include "engine/render/resources.hpp"
#include "engine/render/sprite_renderer.hpp"
#include "engine/testing/harness.hpp"
#include "engine/ui/press_point.hpp"
#include "frontend/connection_manager_init.hpp"
#include "frontend/firebase_init.hpp"
#include "frontend/main_canvas.hpp"
#include "frontend/user_data.hpp"
#include "reskin/runtime/ReskinRunTimeManager.hpp"
#include "reskin/runtime/RunTimeReskinData.hpp"
#include "scenes/registry.hpp"
#include "tests/reskin/tree_look.hpp"

namespace {

namespace fs = std::filesystem;

/// Every test stands for a fresh process with a fresh device: flags, slots and preferences.
struct start_scene_test : ::testing::Test {
    fs::path prefs;
    std::unique_ptr<engine::testing::harness> h;

    void SetUp() override {
        prefs = fs::temp_directory_path() /
                ("memory_start_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".sqlite3");
        // Removes a database left by an earlier run that ended before its teardown, which could
        // share this name if the process id is reused.
        fs::remove(prefs);
        engine::preferences::set_path(prefs);
        engine::resources::set_data_path(MEMORY_SOURCE_ASSETS);
        engine::set_probe_url("http://127.0.0.1:9/");  // nothing listens: the probe fails
        engine::set_log_urls_instead(true);
        engine::clear_quit_request();
        // The flags are static and would carry over from the test before. With them cleared, the
        // next load fills slots, counts the launch and starts the probe again.
        main_canvas::reset_once_opened();
        firebase_init::reset_started_once();
        connection_manager_init::reset_started_once();
        ReskinRunTimeManager::IsInReskinMode = false;
        RunTimeReskinData::MemmoryGameColor = {};
        RunTimeReskinData::EasyBtnColor = {};
        RunTimeReskinData::MediumBtnColor = {};
        RunTimeReskinData::HardBtnColor = {};
        RunTimeReskinData::BackgroundSprite = nullptr;
        scenes::register_all();
        // Asked after register_all, so an empty scene is added only where the name is still free
        // and a real scene is not replaced.
        if (!engine::has_scene("reskin_scene")) {
            engine::register_scene("reskin_scene", [](engine::world&, engine::object&) {});
        }
        if (!engine::has_scene("ui_tests")) {
            engine::register_scene("ui_tests", [](engine::world&, engine::object&) {});
        }
        h = std::make_unique<engine::testing::harness>(1280, 720);
    }
    void TearDown() override {
        // The world is destroyed before the web requests and the preferences are closed, and the
        // database files are deleted only once nothing holds them open.
        h.reset();
        engine::shutdown_web_requests();
        engine::preferences::close_instance();
        fs::remove(prefs);
        fs::remove(fs::path(prefs.string() + "-wal"));
        fs::remove(fs::path(prefs.string() + "-shm"));
        engine::reset_app_services();
    }
    // Looked up on each call, because a load builds a new menu. Do not keep the reference across
    // reload().
    main_canvas& menu() { return *h->find("main_canvas")->get_component<main_canvas>(); }
    // Stands for coming back to the menu within the same process: none of the once-only flags are
    // cleared, unlike in SetUp.
    void reload() {
        h->get_world().load_scene("start_scene");
        h->step();
    }
};

TEST_F(start_scene_test, boot_fills_only_the_empty_colour_slots_once_per_process) {
    // Set before the boot, so the fill must leave it alone. The check further down expects exactly
    // this colour and not the default.
    RunTimeReskinData::MediumBtnColor = {true, {0.1f, 0.2f, 0.3f, 1.0f}};
    ASSERT_TRUE(h->load("start_scene"));
    EXPECT_TRUE(RunTimeReskinData::MemmoryGameColor.has_value);
    // The compiled-in defaults of the tree's look, whichever reskin it holds.
    EXPECT_EQ(RunTimeReskinData::EasyBtnColor.value,
              tree_look::colour_of(generated_reskinData::EasyBtnColor));
    EXPECT_EQ(RunTimeReskinData::Level20BackCardColor.value,
              tree_look::colour_of(generated_reskinData::Level20BackCardColor));
    EXPECT_EQ(RunTimeReskinData::MediumBtnColor.value, (engine::color{0.1f, 0.2f, 0.3f, 1.0f}));
    // The fill covers colours alone: the picture and card slots are still empty after boot.
    EXPECT_TRUE(engine::is_empty(RunTimeReskinData::BackgroundSprite));
    EXPECT_FALSE(RunTimeReskinData::Cards.has_value());
    // The author empties a slot after boot: a second visit of the menu does not refill it.
    RunTimeReskinData::EasyBtnColor = {};
    reload();
    EXPECT_FALSE(RunTimeReskinData::EasyBtnColor.has_value);
    // The first visit's object has moved to the survivors, where it outlives the load.
    EXPECT_NE(h->get_world().survivors_root().find_child("firebase"), nullptr);
    EXPECT_NE(h->find("firebase"), nullptr);  // the later copy stays in its scene, idle
}

TEST_F(start_scene_test, the_menu_takes_its_colours_from_the_slots) {
    // One slot is filled by hand and the others are left to the boot, so both sources of colour
    // are seen in a single load.
    RunTimeReskinData::HardBtnColor = {true, {1.0f, 0.0f, 0.0f, 1.0f}};
    h->load("start_scene");
    EXPECT_EQ(menu().ButtonCSprite()->get_color(), (engine::color{1.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(menu().ButtonASprite()->get_color(),
              tree_look::colour_of(generated_reskinData::EasyBtnColor));
    // Compares pointers: the B accessor and entry 1 of LevelButtons are the same image, so the two
    // ways of reaching it cannot drift apart.
    EXPECT_EQ(menu().ButtonBSprite(), menu().LevelButtons[1]);
    EXPECT_EQ(menu().MemoryGameText->get_color(),
              tree_look::colour_of(generated_reskinData::MemmoryGameColor));
}

TEST_F(start_scene_test, the_named_level_handlers_open_their_levels) {
    // Calls the handlers through member pointers and not through buttons, so a handler that opens
    // the wrong level is found whatever the buttons are wired to.
    const std::pair<void (main_canvas::*)(), const char*> handlers[] = {
        {&main_canvas::StartEasyGame, "6_cards"},
        {&main_canvas::StartNormalGame, "12_cards"},
        {&main_canvas::StartHardGame, "20_cards"}};
    for (const auto& [handler, scene] : handlers) {
        SCOPED_TRACE(scene);
        ASSERT_TRUE(h->load("start_scene"));
        (menu().*handler)();
        h->step();
        EXPECT_EQ(h->get_world().active_scene_name(), scene);
    }
}

TEST_F(start_scene_test, the_launch_count_grows_once_per_process_across_menu_visits) {
    h->load("start_scene");
    EXPECT_EQ(user_data::Instance().GetUserSession(), 1);
    // Two return visits, so a count that grew on each load would read 3 and not 1.
    reload();
    reload();
    EXPECT_EQ(user_data::Instance().GetUserSession(), 1);
}

TEST_F(start_scene_test, a_second_visit_starts_no_second_probe) {
    h->load("start_scene");
    reload();
    int probes = 0;
    h->get_world().for_each_object([&](engine::object& o) {
        // Each visit builds an object with this component, but only the one that started the probe
        // is kept across loads. A second surviving object would mean a second probe.
        if (o.get_component<connection_manager_init>() != nullptr && o.survives_loads()) {
            ++probes;
        }
    });
    EXPECT_EQ(probes, 1);
}

TEST_F(start_scene_test, without_network_the_rate_button_stays_hidden) {
    // The count is raised by hand so that the load below is the third launch. The failed probe is
    // then what the test is about, and one second of frames gives it time to end.
    user_data::Instance().IncUserSession();
    user_data::Instance().IncUserSession();  // this launch is the third
    h->load("start_scene");
    h->advance(1.0);
    EXPECT_FALSE(h->find("main_canvas/RateUsBtn")->active_self());
}

TEST_F(start_scene_test, the_back_key_quits_or_returns_to_the_authoring_scene_in_reskin_mode) {
    h->load("start_scene");
    h->press_back();
    EXPECT_TRUE(engine::quit_requested());
    // The request is a flag that stays set, so it has to be cleared for the second half to show
    // that reskin mode does not raise it.
    engine::clear_quit_request();
    ReskinRunTimeManager::IsInReskinMode = true;
    reload();
    h->press_back();
    EXPECT_FALSE(engine::quit_requested());
    EXPECT_EQ(h->get_world().active_scene_name(), "reskin_scene");
}

TEST_F(start_scene_test, the_hidden_code_opens_the_test_scene_only_as_the_first_taps) {
    h->load("start_scene");
    // ASSERT_TRUE inside the lambda ends just that tap. A missed press is reported, but the
    // remaining taps still run.
    auto tap = [&](const char* which) { ASSERT_TRUE(h->click(*h->find(which))); };
    // With this tap the sequence is 1, 2, 1, 1, 2. Its last four are the code 2, 1, 1, 2, so a
    // menu that compared the latest taps would open the test scene here; the check below shows
    // that it does not.
    tap("main_canvas/hidden_1");  // one extra leading tap spoils the code
    for (const char* t : {"main_canvas/hidden_2", "main_canvas/hidden_1", "main_canvas/hidden_1",
                          "main_canvas/hidden_2"}) {
        tap(t);
    }
    h->step();
    EXPECT_EQ(h->get_world().active_scene_name(), "start_scene");
    // The new menu starts with no taps recorded, so the same four now come first and are accepted.
    reload();
    for (const char* t : {"main_canvas/hidden_2", "main_canvas/hidden_1", "main_canvas/hidden_1",
                          "main_canvas/hidden_2"}) {
        tap(t);
    }
    EXPECT_EQ(h->get_world().active_scene_name(), "ui_tests");
}

TEST_F(start_scene_test, the_background_follows_its_slot_and_keeps_its_own_picture_when_empty) {
    h->load("start_scene");
    auto* bg = h->find("background")->get_component<engine::sprite_renderer>();
    const auto built_in = bg->get_sprite();
    EXPECT_FALSE(engine::is_empty(built_in));
    // Made in code, so it cannot be equal to the sprite that the scene loads for itself.
    auto picked = engine::make_solid_sprite(4, 4, engine::white, "picked");
    RunTimeReskinData::BackgroundSprite = picked;
    reload();
    EXPECT_EQ(h->find("background")->get_component<engine::sprite_renderer>()->get_sprite(),
              picked);
    // The slot still refers to the sprite, so falling back depends on the scene testing for a
    // destroyed sprite and not just for an empty reference.
    picked->destroy();  // a destroyed sprite counts as an empty slot
    reload();
    EXPECT_EQ(h->find("background")->get_component<engine::sprite_renderer>()->get_sprite(),
              built_in);
}

TEST_F(start_scene_test, a_level_button_plays_its_sound_and_opens_its_level) {
    engine::register_scene("12_cards_stub", [](engine::world&, engine::object&) {});
    h->load("start_scene");
    // Taken after the load and before the press, since the count is a running total for the
    // process.
    const int sounds = engine::audio::one_shots_played();
    ASSERT_TRUE(h->click(*h->find("main_canvas/normal")));
    EXPECT_EQ(engine::audio::one_shots_played(), sounds + 1);
    // The expected scene depends on whether the level is registered: if it is not, the menu is
    // expected to stay active.
    EXPECT_EQ(h->get_world().active_scene_name(),
              engine::has_scene("12_cards") ? "12_cards" : "start_scene");
}

}  // namespace

namespace {

TEST_F(start_scene_test, a_tall_window_gets_the_portrait_menu_with_every_button_on_screen) {
    // Resized before the load, so that the scene is laid out for portrait from the start.
    h->resize(720, 1280);
    h->load("start_scene");
    h->step();
    EXPECT_EQ(h->get_world().design_size().x, 1000.0f);
    for (const char* path : {"main_canvas/easy", "main_canvas/normal", "main_canvas/hard",
                             "main_canvas/hidden_1", "main_canvas/hidden_2"}) {
        // The point where a press on the object would land, in window pixels. It may be absent, so
        // it is checked before it is read, and it must lie strictly inside 720 x 1280.
        auto point = engine::press_point(*h->find(path));
        ASSERT_TRUE(point.has_value()) << path;
        EXPECT_GT(point->x, 0.0f) << path;
        EXPECT_LT(point->x, 720.0f) << path;
        EXPECT_GT(point->y, 0.0f) << path;
        EXPECT_LT(point->y, 1280.0f) << path;
    }
    // Here the window turns with the menu already loaded. The design width goes from 1000 back to
    // 2048 after one frame, without a reload.
    h->resize(1280, 720);
    h->step();
    EXPECT_EQ(h->get_world().design_size().x, 2048.0f);
}

}  // namespace
