/*
 * Checks the score of the running level: init loads it from the store by level type, UserRight and
 * UserWrong change it, and each of the three reports a change as a pair of old and new score. The
 * fixture collects these pairs in score_changes. A test writes the stored score before calling
 * init, since that is when it is read. Further tests cover the limits of the range and a store
 * that cannot be written.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "engine/testing/small_disk.hpp"
#include "level_fixture.hpp"

namespace {

using score_list = std::vector<std::pair<std::int32_t, std::int32_t>>;
using T = main_cards::SCENE_TYPE;
using ScoringCal_test = test_level::level_test;

TEST_F(ScoringCal_test, a_fresh_install_starts_every_level_at_0) {
    ScoringCal::Instance().init(6, T::SIX);
    EXPECT_EQ(ScoringCal::Instance().Score, 0);
    // The change is raised even when old and new score are both 0.
    EXPECT_EQ(score_changes, (score_list{{0, 0}}));
}

TEST_F(ScoringCal_test, init_announces_the_level_s_stored_score_as_a_change_from_0) {
    prefs().set_int(user_data::SCORE_12, 40);
    ScoringCal::Instance().init(12, T::TWELVE);
    EXPECT_EQ(ScoringCal::Instance().Score, 40);
    EXPECT_EQ(score_changes, (score_list{{0, 40}}));
}

TEST_F(ScoringCal_test, a_match_adds_10_on_every_level_and_saves_at_once) {
    struct level {
        T type;
        std::string_view key;
    };
    // The first argument of init is 0 for all three levels here, which shows that the type alone
    // selects the stored score.
    for (const level l : {level{T::SIX, user_data::SCORE_6}, level{T::TWELVE, user_data::SCORE_12},
                          level{T::TWENTY, user_data::SCORE_20}}) {
        prefs().set_int(l.key, 7);
        ScoringCal::Instance().init(0, l.type);
        ScoringCal::Instance().UserRight();
        EXPECT_EQ(ScoringCal::Instance().Score, 17);
        EXPECT_EQ(prefs().get_int(l.key, -1), 17) << l.key;
        // Only the last entry is compared, because init has already added its own change from 0 to
        // 7.
        EXPECT_EQ(score_changes.back(), std::make_pair(7, 17));
    }
}

TEST_F(ScoringCal_test, a_mismatch_costs_10_on_the_smaller_levels_and_5_on_the_20_card_level) {
    struct level {
        T type;
        std::string_view key;
        int after;
    };
    // From 50, a mismatch leaves 40 on the two smaller levels and 45 on the TWENTY level.
    for (const level l :
         {level{T::SIX, user_data::SCORE_6, 40}, level{T::TWELVE, user_data::SCORE_12, 40},
          level{T::TWENTY, user_data::SCORE_20, 45}}) {
        prefs().set_int(l.key, 50);
        ScoringCal::Instance().init(0, l.type);
        ScoringCal::Instance().UserWrong();
        EXPECT_EQ(ScoringCal::Instance().Score, l.after) << l.key;
        EXPECT_EQ(prefs().get_int(l.key, -1), l.after) << l.key;
    }
}

TEST_F(ScoringCal_test, never_goes_below_0_and_still_saves_and_raises_at_0) {
    // The first mismatch takes 5 to exactly 0, and the second would give -5 and is held at 0.
    prefs().set_int(user_data::SCORE_20, 5);
    ScoringCal::Instance().init(20, T::TWENTY);
    ScoringCal::Instance().UserWrong();
    EXPECT_EQ(ScoringCal::Instance().Score, 0);
    prefs().set_int(user_data::SCORE_20, 99);  // shows that the next mismatch writes again
    ScoringCal::Instance().UserWrong();
    EXPECT_EQ(ScoringCal::Instance().Score, 0);
    EXPECT_EQ(prefs().get_int(user_data::SCORE_20, -1), 0);
    // The last pair shows that a mismatch at 0 is still announced, although the score did not
    // move.
    EXPECT_EQ(score_changes, (score_list{{0, 5}, {5, 0}, {0, 0}}));

    // The larger cost is held at 0 as well: 4 minus 10 would be -6.
    prefs().set_int(user_data::SCORE_6, 4);
    ScoringCal::Instance().init(6, T::SIX);
    ScoringCal::Instance().UserWrong();
    EXPECT_EQ(ScoringCal::Instance().Score, 0);
}

TEST_F(ScoringCal_test, a_match_at_the_largest_32_bit_score_leaves_it_there) {
    // Adding 10 to INT_MAX - 4 would overflow, so the sum has to be limited to INT_MAX.
    prefs().set_int(user_data::SCORE_6, INT_MAX - 4);
    ScoringCal::Instance().init(6, T::SIX);
    ScoringCal::Instance().UserRight();
    EXPECT_EQ(ScoringCal::Instance().Score, INT_MAX);
    ScoringCal::Instance().UserRight();
    EXPECT_EQ(ScoringCal::Instance().Score, INT_MAX);
    EXPECT_EQ(prefs().get_int(user_data::SCORE_6, -1), INT_MAX);
    EXPECT_EQ(score_changes.back(), std::make_pair(INT_MAX, INT_MAX));
    // The limit is no trap: a mismatch subtracts its usual 10 from there.
    ScoringCal::Instance().UserWrong();
    EXPECT_EQ(ScoringCal::Instance().Score, INT_MAX - 10);
}

TEST_F(ScoringCal_test, a_score_set_from_outside_at_the_bottom_of_the_range_cannot_wrap) {
    ScoringCal::Instance().init(6, T::SIX);
    // INT_MIN minus 10 does not fit in 32 bits; a wrapped result would be a huge positive score
    // instead of 0.
    ScoringCal::Instance().Score = INT_MIN;
    ScoringCal::Instance().UserWrong();
    EXPECT_EQ(ScoringCal::Instance().Score, 0);
}

TEST_F(ScoringCal_test, setting_the_score_raises_and_saves_nothing) {
    ScoringCal::Instance().init(6, T::SIX);
    // Removes the change raised by init, so that anything found afterwards comes from the
    // assignment.
    score_changes.clear();
    ScoringCal::Instance().Score = 70;
    EXPECT_TRUE(score_changes.empty());
    EXPECT_EQ(prefs().get_int(user_data::SCORE_6, 0), 0);
}

TEST_F(ScoringCal_test, the_sessions_score_is_kept_while_the_store_cannot_take_it) {
    prefs().set_int(user_data::SCORE_12, 40);
    ScoringCal::Instance().init(12, T::TWELVE);
    {
        // The disk is full: no save reaches the file.
        const engine::testing::write_limit full_disk(0);
        ScoringCal::Instance().UserRight();
        ScoringCal::Instance().UserRight();
        // The next deal of the level goes on from the session's score, not the stored one.
        ScoringCal::Instance().init(12, T::TWELVE);
        // The stored score is still 40, and two matches of 10 each have brought the session to 60.
        EXPECT_EQ(ScoringCal::Instance().Score, 60);
        EXPECT_EQ(score_changes.back(), std::make_pair(0, 60));
    }
    // Once the store can take it, the next save writes the session's score.
    ScoringCal::Instance().UserWrong();
    // Closing the store forces the next read to come from the file. It holds 60 minus 10, so the
    // two matches that could not be saved are included.
    engine::preferences::close_instance();
    EXPECT_EQ(prefs().get_int(user_data::SCORE_12, -1), 50);
}

// The conversion is static and needs no open level, hence a plain TEST without the fixture.
TEST(ScoringCal, converts_each_level_to_its_stored_score) {
    EXPECT_EQ(ScoringCal::_convertGameType(T::SIX), user_data::CARDS_GAME::SIX);
    EXPECT_EQ(ScoringCal::_convertGameType(T::TWELVE), user_data::CARDS_GAME::TWELVE);
    EXPECT_EQ(ScoringCal::_convertGameType(T::TWENTY), user_data::CARDS_GAME::TWENTY);
    // A type outside the enum becomes NONE, for which user_data stores nothing.
    EXPECT_EQ(ScoringCal::_convertGameType(static_cast<T>(7)), user_data::CARDS_GAME::NONE);
}

}  // namespace
