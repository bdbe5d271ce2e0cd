#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/platform/clock.hpp"
#include "engine/platform/web_request.hpp"
#include "frontend/connection_manager.hpp"
#include "level_fixture.hpp"
#include "tests/engine/platform/loopback_http_server.hpp"

namespace {

// Holds the probe routine.
class probe_host : public engine::component {};

// Gives the process's probe an answer the real way: one request to a loopback server that
// answers, or to a port where nothing listens.
void set_probe_answer(bool online) {
    test_support::loopback_http_server server({204, "No Content", ""});
    test_support::closed_loopback_port closed;
    engine::set_probe_url(online ? server.url() : closed.url());
    engine::testing::harness h;
    auto& host = h.get_world().scene_root().add_child("probe").add_component<probe_host>();
    connection_manager::Instance().init(host);
    for (int frame = 0; frame < 2000 && h.get_world().routines().count() > 0; ++frame) {
        h.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(connection_manager::Instance().HasConnection(), online);
}

// A second launch, online, with a level already opened in the process: the board's offer of
// the prompt at its wake is taken.
class board_with_prompt_test : public test_level::level_test {
  protected:
    void SetUp() override {
        level_test::SetUp();
        set_probe_answer(true);
        launches(2);
        prefs().set_text(user_data::RATE_US_LAST_SHOWN, std::to_string(engine::now_ticks()));
        prefs().set_int(user_data::RATE_US_SHOWN_COUNT, 0);
        current_session::Instance().Cards12SceneOpenedCount = 1;
    }
    void TearDown() override {
        set_probe_answer(false);
        engine::shutdown_web_requests();
        engine::reset_app_services();
        level_test::TearDown();
    }
    rate_us& prompt() { return *h->find("rate_us")->get_component<rate_us>(); }
};

TEST_F(board_with_prompt_test, freezes_the_game_while_the_prompt_is_shown) {
    open();
    ASSERT_TRUE(board()._ifRateUsShown);
    EXPECT_TRUE(prompt().is_shown());
    card& c = *board()._cards[0];
    const int sounds = engine::audio::one_shots_played();
    click(c);
    h->advance(0.5);
    EXPECT_EQ(c._filpped_to_side, FlipSide::Back);
    EXPECT_TRUE(board()._flipped_cards.empty());
    EXPECT_EQ(engine::audio::one_shots_played(), sounds);

    // The back key answers the prompt (Later) and keeps the level.
    h->press_back();
    EXPECT_EQ(h->get_world().active_scene_name(), "test_level");
    EXPECT_FALSE(board()._ifRateUsShown);
    EXPECT_FALSE(prompt().is_shown());
    EXPECT_EQ(prefs().get_int(user_data::RATE_US_SHOWN_COUNT, -1), 1);

    click(c);  // play goes on
    EXPECT_EQ(c._filpped_to_side, FlipSide::Front);
    h->press_back();
    EXPECT_EQ(h->get_world().active_scene_name(), "start_scene");
}

TEST_F(board_with_prompt_test, hands_every_click_to_the_strategy_first_even_while_frozen) {
    launches(1);  // the helping deal shows what reaches the strategy
    current_session::Instance().Cards12SceneOpenedCount = 0;
    current_session::Instance().Cards20SceneOpenedCount = 1;
    // The first launch: the prompt's own rules keep it away, so the test opens it as a
    // caller would have while the scene woke.
    open(false);
    board()._ifRateUsShown = prompt().Show([this] { board()._ifRateUsShown = false; }, true);
    h->advance(1.6);
    card& c = *board()._cards[0];
    const engine::sprite_ptr before = c._front->get_sprite();
    click(c);
    EXPECT_EQ(c.CardTag, 1);  // the helping strategy saw the click
    EXPECT_NE(c._front->get_sprite(), before);
    EXPECT_EQ(c._filpped_to_side, FlipSide::Back);  // the board did not
}

TEST_F(board_with_prompt_test, the_back_button_leaves_even_while_the_prompt_is_shown) {
    open();
    ASSERT_TRUE(board()._ifRateUsShown);
    ASSERT_TRUE(h->click(*h->find("back_btn")));
    EXPECT_EQ(h->get_world().active_scene_name(), "start_scene");
}

}  // namespace
