/*
 * Plays whole levels through simulated clicks and checks what the board does with them: which
 * cards lie face up, when points are charged or awarded, when the win is raised and how the level
 * is left. A click travels from the card to the board's list of flipped cards, then to the score
 * keeper, which reports the change and stores it in the preferences. Preferences and reskin slots
 * must be set before open(), because the scene reads them while it opens. The timed checks stop
 * just before and just after each deadline.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <tuple>
#include <vector>

#include "engine/core/random.hpp"
#include "level_fixture.hpp"

namespace {

using test_level::config;
using test_level::level_test;

using board_test = level_test;
using score_list = std::vector<std::pair<std::int32_t, std::int32_t>>;

TEST_F(board_test, clicks_in_the_first_one_and_a_half_seconds_are_not_heard) {
    // Loads without letting the opening pass, so the times below count from the load: a click at
    // 1.0 s, a check at 1.3 s and the accepted click at 1.55 s.
    open(false);
    // The count is static and may already hold earlier sounds, so the checks compare with a value
    // taken first, not with a fixed number.
    const int sounds = engine::audio::one_shots_played();
    h->advance(1.0);
    click(card_at(0));
    h->advance(0.3);
    EXPECT_EQ(card_at(0)._filpped_to_side, FlipSide::Back);
    EXPECT_TRUE(board()._flipped_cards.empty());
    EXPECT_EQ(engine::audio::one_shots_played(), sounds);

    h->advance(0.25);  // past 1.5 s: the cards are dealt and listened to
    click(card_at(0));
    EXPECT_EQ(card_at(0)._filpped_to_side, FlipSide::Front);
    EXPECT_EQ(engine::audio::one_shots_played(), sounds + 1);
}

TEST_F(board_test, tints_the_cards_and_fades_the_board_in_over_the_opening) {
    // The slots have to be filled before the scene opens, since the tint is expected as soon as
    // open() returns. The fixture clears them around each test, so these colours do not reach the
    // next one.
    RunTimeReskinData::Level6BackCardColor = {true, {0.9f, 0.1f, 0.1f, 1.0f}};
    RunTimeReskinData::CardBackgroundColor = {true, {0.1f, 0.9f, 0.1f, 1.0f}};
    open(false);
    card& c = card_at(0);
    EXPECT_EQ(current_session::Instance().Cards6SceneOpenedCount, 1);
    // Tinted at once; the colours' alpha then belongs to the fade-in, which starts at 0.
    const engine::color back = c._back->get_material().get_color("_Color");
    EXPECT_FLOAT_EQ(back.r, 0.9f);
    EXPECT_FLOAT_EQ(back.a, 0.0f);
    EXPECT_FLOAT_EQ(c._front_edge->get_material().get_color("_Color").r, 0.9f);
    EXPECT_FLOAT_EQ(c._front_bg->get_material().get_color("_Color").g, 0.9f);
    // Half of the 1.5 s opening, hence an alpha near 0.5; the tolerance of 0.05 allows for 0.075
    // s, or four and a half frames.
    h->advance(0.75);
    EXPECT_TRUE(c._back->enabled);
    EXPECT_NEAR(c._back->get_material().get_color("_Color").a, 0.5f, 0.05f);
    h->advance(0.8);
    EXPECT_FLOAT_EQ(c._back->get_material().get_color("_Color").a, 1.0f);
}

TEST_F(board_test, keeps_the_scene_colour_when_the_level_slot_is_empty) {
    // Only the level's own slot counts: another level's colour is not consulted.
    RunTimeReskinData::Level12BackCardColor = {true, {0.9f, 0.1f, 0.1f, 1.0f}};
    open(false);
    // Blue tells the two sources apart: the scene's own back colour has 0.9 there, the slot filled
    // above only 0.1.
    EXPECT_FLOAT_EQ(card_at(0)._back->get_material().get_color("_Color").b, 0.9f);
}

TEST_F(board_test, a_second_click_on_the_only_face_up_card_only_plays_the_click_sound) {
    open();
    card& c = *board()._cards[0];
    click(c);
    const int sounds = engine::audio::one_shots_played();
    click(c);
    EXPECT_EQ(engine::audio::one_shots_played(), sounds + 1);
    // A second entry for the same card would pair it with itself, and its CardTag always equals
    // its own.
    ASSERT_EQ(board()._flipped_cards.size(), 1u);
    EXPECT_EQ(board()._flipped_cards[0], &c);
    EXPECT_EQ(c._filpped_to_side, FlipSide::Front);
    // The timed turn-back belongs to a mismatched pair; a single face-up card must not start it.
    EXPECT_TRUE(board()._auto_flip_cort.done());
}

// A mismatch costs its points once, whichever way its two seconds end.
enum class after_mismatch { third_card_clicked, one_of_the_pair_clicked, left_alone };

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the enum's namespace
// for failures to name the case.
void PrintTo(after_mismatch how, std::ostream* os) {
    switch (how) {
        case after_mismatch::third_card_clicked:
            *os << "third_card_clicked";
            break;
        case after_mismatch::one_of_the_pair_clicked:
            *os << "one_of_the_pair_clicked";
            break;
        case after_mismatch::left_alone:
            *os << "left_alone";
            break;
    }
}

class mismatch_test : public level_test, public ::testing::WithParamInterface<after_mismatch> {};

TEST_P(mismatch_test, is_charged_exactly_once) {
    prefs().set_int(user_data::SCORE_6, 100);
    open();
    auto& changes = score_changes;
    changes.clear();  // the opening's announcement of the stored 100
    auto [a, b] = a_mismatch();
    card* third = nullptr;
    // Six cards leave four candidates, and the last one found is kept. It may share a tag with a
    // or b; that does not matter, because both have left the flipped list before it is counted.
    for (card* c : board()._cards) {
        if (c != a && c != b) {
            third = c;
        }
    }
    click(*a);
    click(*b);
    h->advance(1.0);
    EXPECT_TRUE(changes.empty());

    switch (GetParam()) {
        case after_mismatch::third_card_clicked:
            click(*third);
            // Charged at once; both turn back and the third card is the first of a new try.
            EXPECT_EQ(changes, (score_list{{100, 90}}));
            EXPECT_EQ(a->_filpped_to_side, FlipSide::Back);
            EXPECT_EQ(b->_filpped_to_side, FlipSide::Back);
            EXPECT_EQ(third->_filpped_to_side, FlipSide::Front);
            EXPECT_EQ(board()._flipped_cards, std::vector<card*>{third});
            break;
        case after_mismatch::one_of_the_pair_clicked:
            // The clicked card is turned back with its partner and then up again as the first card
            // of a new try, so it alone ends face up.
            click(*a);
            EXPECT_EQ(changes, (score_list{{100, 90}}));
            EXPECT_EQ(b->_filpped_to_side, FlipSide::Back);
            EXPECT_EQ(a->_filpped_to_side, FlipSide::Front);
            EXPECT_EQ(board()._flipped_cards, std::vector<card*>{a});
            break;
        case after_mismatch::left_alone:
            // 1.0 + 0.9 = 1.9 s since the second click, still inside the two seconds; the next
            // step brings it to 2.05 s.
            h->advance(0.9);
            EXPECT_TRUE(changes.empty());
            h->advance(0.15);  // two seconds after the second click
            EXPECT_EQ(changes, (score_list{{100, 90}}));
            EXPECT_EQ(a->_filpped_to_side, FlipSide::Back);
            EXPECT_EQ(b->_filpped_to_side, FlipSide::Back);
            EXPECT_TRUE(board()._flipped_cards.empty());
            break;
    }
    EXPECT_TRUE(board()._auto_flip_cort.done());
    // Waits well past the two seconds, so a turn-back still pending after an early click would
    // show as a second charge.
    h->advance(5.0);
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_EQ(prefs().get_int(user_data::SCORE_6, -1), 90);
}

INSTANTIATE_TEST_SUITE_P(board_test, mismatch_test,
                         ::testing::Values(after_mismatch::third_card_clicked,
                                           after_mismatch::one_of_the_pair_clicked,
                                           after_mismatch::left_alone));

TEST_F(board_test, a_match_awards_its_points_half_a_second_after_the_click_then_fades) {
    open();
    auto [a, b] = a_pair();
    click(*a);
    click(*b);
    // The pair leaves both lists at the click, not when its points arrive, so further clicks can
    // never be compared with a matched card.
    EXPECT_TRUE(board()._flipped_cards.empty());
    EXPECT_EQ(board()._cards.size(), 4u);
    // The award is due at 0.5 s: at 0.45 s the particles play but the score is still 0, and at
    // 0.52 s the ten points are counted and stored.
    h->advance(0.45);
    EXPECT_EQ(ScoringCal::Instance().Score, 0);
    EXPECT_TRUE(a->_pratic_sys->is_playing());
    h->advance(0.07);
    EXPECT_EQ(ScoringCal::Instance().Score, 10);
    EXPECT_EQ(prefs().get_int(user_data::SCORE_6, -1), 10);

    // Matched cards no longer react; they fade once turned up.
    const int sounds = engine::audio::one_shots_played();
    click(*a);
    EXPECT_EQ(engine::audio::one_shots_played(), sounds);
    EXPECT_TRUE(board()._flipped_cards.empty());
    h->advance(1.0);
    EXPECT_FALSE(a->_back->enabled);
    EXPECT_FALSE(b->_front->enabled);
}

TEST_F(board_test, clearing_the_board_raises_the_win_once_1_2_s_after_the_last_match) {
    open();
    int wins = 0;
    board().GameWin.subscribe([&wins] { ++wins; });
    // Three pairs clear the six cards. Each round asks a_pair() again, because matched cards have
    // left the board's list.
    for (int pair = 0; pair < 3; ++pair) {
        auto [a, b] = a_pair();
        click(*a);
        click(*b);
        if (pair < 2) {
            h->advance(1.5);  // the earlier matches are over before the last one
            EXPECT_EQ(wins, 0);
        }
    }
    EXPECT_TRUE(board()._cards.empty());
    // Brackets the 1.2 s delay with checks at 1.15 s and 1.22 s. The last award falls due at 0.5
    // s, so the score is complete before the win is raised.
    h->advance(1.15);
    EXPECT_EQ(wins, 0);
    EXPECT_EQ(ScoringCal::Instance().Score, 30);  // the last match's points came first
    h->advance(0.07);
    EXPECT_EQ(wins, 1);
    EXPECT_TRUE(board()._win_invoked);
    h->advance(1.0);
    EXPECT_EQ(wins, 1);
}

TEST_F(board_test, the_back_key_leaves_for_the_menu_with_its_sound) {
    open();
    const int sounds = engine::audio::one_shots_played();
    h->press_back();
    EXPECT_EQ(h->get_world().active_scene_name(), "start_scene");
    EXPECT_EQ(engine::audio::one_shots_played(), sounds + 1);
}

TEST_F(board_test, the_back_button_leaves_during_a_match) {
    open();
    auto [a, b] = a_pair();
    click(*a);
    click(*b);
    // Leaves 0.2 s into the match, before the award at 0.5 s; the score must therefore still be 0
    // after the wait below.
    h->advance(0.2);
    ASSERT_TRUE(h->click(*h->find("back_btn")));
    EXPECT_EQ(h->get_world().active_scene_name(), "start_scene");
    h->advance(2.0);  // the match's routine ended with its board
    EXPECT_EQ(h->get_world().active_scene_name(), "start_scene");
    EXPECT_EQ(ScoringCal::Instance().Score, 0);
}

TEST_F(board_test, the_back_button_leaves_during_the_win_show) {
    open();
    // No time passes between the pairs: the board takes new clicks while earlier matches are still
    // running.
    for (int pair = 0; pair < 3; ++pair) {
        auto [a, b] = a_pair();
        click(*a);
        click(*b);
    }
    h->advance(1.2 + 2.0);  // inside the show
    ASSERT_TRUE(show()._fader);
    ASSERT_TRUE(h->click(*h->find("back_btn")));
    EXPECT_EQ(h->get_world().active_scene_name(), "start_scene");
    h->advance(3.0);  // no reload of the level follows
    EXPECT_EQ(h->get_world().active_scene_name(), "start_scene");
}

TEST_F(board_test, unsubscribes_from_the_cards_left_when_it_goes) {
    open();
    auto [a, b] = a_pair();
    // Both helpers search from the first live card. When a is that card, the other half of the
    // mismatch has a different tag, so it cannot be b and is still in play after the match.
    card* other = a_mismatch().first == a ? a_mismatch().second : a_mismatch().first;
    click(*a);
    click(*b);
    EXPECT_FALSE(a->CardClicked.has_handlers());
    EXPECT_TRUE(other->CardClicked.has_handlers());
    h->press_back();  // the teardown unsubscribes before anything is freed
    EXPECT_EQ(h->get_world().active_scene_name(), "start_scene");
}

// The deal of a seed comes from the engine's own draws: the same order on every standard library.
TEST(main_cards, a_seed_shuffles_the_same_order_on_every_standard_library) {
    engine::rng().seed(3);
    std::vector<int> list{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(main_cards::shuffleList(list), (std::vector<int>{5, 1, 6, 3, 7, 2, 8, 4, 9, 0}));
    // The shuffle empties the list it is given, so a caller that still needs the old order must
    // keep a copy.
    EXPECT_TRUE(list.empty());
}

}  // namespace
