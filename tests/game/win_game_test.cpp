/*
 * Follows the win show of a level from hidden, through its bursts and fades, to the reload that
 * deals a new game. The tests open a level, win it by clicking three pairs or call Show directly,
 * then step the clock and read the alphas and the first particle system. Times count from the
 * moment GameWin fires. A reload builds the scene anew, so the show and the board are fetched
 * again after it.
 */
#include <gtest/gtest.h>

#include "level_fixture.hpp"

namespace {

using win_show_test = test_level::level_test;

float bg_alpha(win_game& show) {
    return show.bg->get_material().get_color("_Color").a;
}

TEST_F(win_show_test, is_hidden_until_the_win) {
    open();
    EXPECT_FALSE(show().bg->enabled);
    EXPECT_FLOAT_EQ(bg_alpha(show()), 0.0f);
    EXPECT_FLOAT_EQ(show()._txt_comp->display_alpha(), 0.0f);
    EXPECT_FALSE(show().patri_syss[0]->is_playing());
}

TEST_F(win_show_test, plays_its_bursts_fades_in_stays_fades_out_and_deals_the_level_anew) {
    open();
    // A negative time means that the event has not fired; the ASSERT_GT below relies on it.
    double won_at = -1.0;
    board().GameWin.subscribe([this, &won_at] { won_at = h->get_world().time(); });
    for (int pair = 0; pair < 3; ++pair) {
        auto [a, b] = a_pair();
        click(*a);
        click(*b);
    }
    // Has to reach the win but end less than 0.75 s after it, since the first checkpoint can only
    // be stepped to if it still lies ahead.
    h->advance(1.25);
    ASSERT_GT(won_at, 0.0);
    // Steps on to `seconds` after the win.
    auto until = [&](double seconds) { h->advance(won_at + seconds - h->get_world().time()); };
    win_game& s = show();
    EXPECT_TRUE(s.patri_syss[0]->is_playing());
    EXPECT_TRUE(s.bg->enabled);

    until(0.75);  // halfway through the 1.5 s fade-in
    // 0.75 / 1.5 gives 0.5. The tolerance of 0.03 allows for 0.045 s of the fade, as the clock
    // moves in whole frames.
    EXPECT_NEAR(bg_alpha(s), 0.5f, 0.03f);
    EXPECT_NEAR(s._txt_comp->display_alpha(), 0.5f, 0.03f);
    until(1.55);
    EXPECT_FLOAT_EQ(bg_alpha(s), 1.0f);
    EXPECT_FLOAT_EQ(s._txt_comp->display_alpha(), 1.0f);

    until(2.75);
    EXPECT_TRUE(s.patri_syss[0]->is_playing());
    until(2.85);  // past 2.8 s: the bursts stopped and the fade-out runs
    EXPECT_FALSE(s.patri_syss[0]->is_playing());
    EXPECT_LT(bg_alpha(s), 1.0f);
    EXPECT_LT(s._txt_comp->display_alpha(), 1.0f);
    EXPECT_TRUE(board()._win_invoked);
    EXPECT_EQ(current_session::Instance().Cards6SceneOpenedCount, 1);

    until(3.52);  // 3.5 s: the level loads again for a new game
    // The reloaded scene has the same name, so the rise of the opening count from 1 to 2 is what
    // shows that it loaded again.
    EXPECT_EQ(h->get_world().active_scene_name(), "test_level");
    EXPECT_EQ(current_session::Instance().Cards6SceneOpenedCount, 2);
    EXPECT_FALSE(board()._win_invoked);
    EXPECT_FALSE(show().bg->enabled);
    h->advance(1.6);
    EXPECT_EQ(board()._cards.size(), 6u);  // dealt again
    // The score of the won game is carried over into the new deal.
    EXPECT_EQ(ScoringCal::Instance().Score, 30);
}

TEST_F(win_show_test, a_back_key_in_the_frame_of_the_new_deal_still_leaves_for_the_menu) {
    // Plays a game to its win and counts the frames from the win to the new deal.
    auto frames_from_win_to_reload = [this](int press_back_at) {
        open();
        bool won = false;
        board().GameWin.subscribe([&won] { won = true; });
        for (int pair = 0; pair < 3; ++pair) {
            auto [a, b] = a_pair();
            click(*a);
            click(*b);
        }
        // Single steps end on the very frame of the win, so the loop below counts its frames from
        // there.
        while (!won) {
            h->step();
        }
        const int openings = current_session::Instance().Cards6SceneOpenedCount;
        for (int frame = 1; frame < 1000; ++frame) {
            // An argument of -1 never equals a frame number, so that run only measures. Otherwise
            // the back key takes the place of that frame's step, which keeps the counts of both
            // runs comparable.
            if (frame == press_back_at) {
                h->press_back();
            } else {
                h->step();
            }
            // Ends on a reload, seen by the count, as well as on leaving for another scene, seen
            // by the name.
            if (current_session::Instance().Cards6SceneOpenedCount != openings ||
                h->get_world().active_scene_name() != "test_level") {
                return frame;
            }
        }
        return -1;
    };
    const int reload_frame = frames_from_win_to_reload(-1);
    ASSERT_GT(reload_frame, 0);
    // Relies on both runs taking equally many frames, so that the key lands exactly on the frame
    // of the reload.
    EXPECT_EQ(frames_from_win_to_reload(reload_frame), reload_frame);
    EXPECT_EQ(h->get_world().active_scene_name(), "start_scene");
}

TEST_F(win_show_test, as_a_splash_screen_plays_and_stops_its_bursts_and_stays) {
    open();
    show().Show(true);
    EXPECT_TRUE(show().patri_syss[0]->is_playing());
    h->advance(2.85);
    EXPECT_FALSE(show().patri_syss[0]->is_playing());
    // 5.85 s in all, well past the 3.5 s at which a won game would have reloaded.
    h->advance(3.0);
    EXPECT_EQ(h->get_world().active_scene_name(), "test_level");
    EXPECT_FALSE(h->get_world().has_pending_load());
    EXPECT_TRUE(show().bg->enabled);
    EXPECT_FLOAT_EQ(bg_alpha(show()), 1.0f);
    EXPECT_FLOAT_EQ(show()._txt_comp->display_alpha(), 1.0f);
}

TEST_F(win_show_test, takes_its_text_colour_and_background_from_the_slots) {
    // The slots are filled before the level opens, because the show has already taken them over
    // once open returns.
    RunTimeReskinData::WonTextColor = {true, {0.9f, 0.8f, 0.1f, 1.0f}};
    RunTimeReskinData::YouWonBackground = engine::make_solid_sprite(4, 4, engine::white, "won");
    open(false);
    EXPECT_EQ(show()._txt_comp->get_color(), (engine::color{0.9f, 0.8f, 0.1f, 1.0f}));
    EXPECT_EQ(show().bg->get_sprite(), RunTimeReskinData::YouWonBackground);
}

TEST_F(win_show_test, keeps_the_scene_s_look_when_the_slots_are_empty) {
    RunTimeReskinData::YouWonBackground = engine::make_solid_sprite(4, 4, engine::white, "gone");
    // The slot still holds a pointer, but to a destroyed sprite, and this has to count as an empty
    // slot.
    RunTimeReskinData::YouWonBackground->destroy();
    open(false);
    EXPECT_EQ(show().bg->get_sprite()->name(), "picture");
    EXPECT_EQ(show()._txt_comp->get_color(), engine::white);
}

}  // namespace
