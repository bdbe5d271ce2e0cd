/*
 * Checks how current_session counts scene openings: one counter per level, a sum computed over
 * them, and saturation in place of overflow. The tests use objects of their own except the last,
 * which works on the shared instance.
 */
#include "frontend/current_session.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "frontend/levels.hpp"

TEST(current_session, counters_start_at_0_and_count_each_level_apart) {
    current_session session;
    EXPECT_EQ(session.CardsSceneOpenedCount(), 0);
    session.Cards6SceneOpenedCountOpened();
    session.Cards12SceneOpenedCountOpened();
    session.Cards12SceneOpenedCountOpened();
    session.Cards20SceneOpenedCountOpened();
    EXPECT_EQ(session.Cards6SceneOpenedCount, 1);
    EXPECT_EQ(session.Cards12SceneOpenedCount, 2);
    EXPECT_EQ(session.Cards20SceneOpenedCount, 1);
    EXPECT_EQ(session.CardsSceneOpenedCount(), 4);

    // The sum follows a counter that is written directly: 1 + 2 + 10 = 13.
    session.Cards20SceneOpenedCount = 10;
    EXPECT_EQ(session.CardsSceneOpenedCount(), 13);
}

TEST(current_session, counters_and_their_sum_stop_at_the_largest_32_bit_value) {
    constexpr auto largest = std::numeric_limits<std::int32_t>::max();
    current_session session;
    session.Cards6SceneOpenedCount = largest;
    session.Cards6SceneOpenedCountOpened();
    EXPECT_EQ(session.Cards6SceneOpenedCount, largest);
    // Two counters at the maximum plus 1 would overflow 32 bits if added plainly; the sum must
    // clamp.
    session.Cards12SceneOpenedCount = largest;
    session.Cards20SceneOpenedCount = 1;
    EXPECT_EQ(session.CardsSceneOpenedCount(), largest);
}

TEST(current_session, every_levels_row_names_a_counter_of_its_own_that_the_sum_counts) {
    for (std::size_t i = 0; i < levels.size(); ++i) {
        current_session session;
        // opened_count is a pointer to member, so each row picks its counter without a switch. Two
        // rows sharing one would fail the inner loop.
        session.SceneOpened(levels[i].opened_count);
        session.SceneOpened(levels[i].opened_count);
        EXPECT_EQ(session.*levels[i].opened_count, 2) << levels[i].scene;
        EXPECT_EQ(session.CardsSceneOpenedCount(), 2) << levels[i].scene;
        for (std::size_t j = 0; j < levels.size(); ++j) {
            if (j != i) {
                EXPECT_EQ(session.*levels[j].opened_count, 0)
                    << levels[i].scene << " and " << levels[j].scene;
            }
        }
    }
}

TEST(current_session, the_instance_is_one_object_for_the_process) {
    current_session& session = current_session::Instance();
    EXPECT_EQ(&session, &current_session::Instance());
    // Compared with the earlier sum, since the instance keeps counts from other tests in the
    // process.
    const int before = session.CardsSceneOpenedCount();
    session.Cards12SceneOpenedCountOpened();
    EXPECT_EQ(current_session::Instance().CardsSceneOpenedCount(), before + 1);
}
