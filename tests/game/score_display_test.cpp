/*
 * Checks the counting animation of the score at two levels. First IntRunner runs alone, as a
 * routine of a component that records each reported value, so that rounding, order and the ends of
 * the 32-bit range can be examined exactly. Then the score text runs inside the full level, where
 * a change announced by the score keeper, or passed straight to the text, starts such a count and
 * the tests read the displayed string. The level tests write the stored score before open(),
 * because the opening announces it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <ostream>
#include <vector>

#include "game/IntRunner.hpp"
#include "level_fixture.hpp"

namespace {

/// Runs IntRunner counts as routines of its own, recording every value reported.
struct count_owner : engine::component {
    std::vector<std::int32_t> values;
    // The routine takes its first step inside start_routine, so values may already hold an entry
    // when this returns.
    void count(float duration, std::int32_t from, std::int32_t to) {
        start_routine(
            IntRunner::Run(duration, from, to, [this](std::int32_t v) { values.push_back(v); }));
    }
};

struct counters {
    counters() {
        engine::register_scene("count_scene", [](engine::world&, engine::object& root) {
            root.add_child("counter").add_component<count_owner>();
        });
    }
} const registered;

struct int_runner_test : ::testing::Test {
    engine::testing::harness h{64, 64, 1.0f / 60.0f};
    count_owner* counter = nullptr;
    void SetUp() override {
        h.load("count_scene");
        h.step();  // a frame of 1/60 s has passed: the first step uses it
        counter = h.find("counter")->get_component<count_owner>();
    }
    // Strict in the direction of the target: on the way to 20, the values 30, 29 pass and 30, 30
    // fail, so repeats are caught too. An empty or one-value list passes, which is why callers
    // also check that something was reported and what came last.
    bool monotonic_towards(std::int32_t to) const {
        for (std::size_t i = 1; i < counter->values.size(); ++i) {
            const auto a = counter->values[i - 1], b = counter->values[i];
            if (to >= a ? b <= a : b >= a) {
                return false;
            }
        }
        return true;
    }
};

TEST_F(int_runner_test, counts_up_to_the_end_within_the_duration_rounding_upwards) {
    counter->count(0.3f, 0, 40);
    EXPECT_EQ(counter->values, std::vector<std::int32_t>{3});  // ceil(1/18 × 40) at once
    h.advance(0.31);
    ASSERT_FALSE(counter->values.empty());
    EXPECT_EQ(counter->values.back(), 40);
    EXPECT_TRUE(monotonic_towards(40));
    const std::size_t reported = counter->values.size();
    h.advance(0.2);
    EXPECT_EQ(counter->values.size(), reported);
}

TEST_F(int_runner_test, counts_down_reporting_the_old_value_first_and_ending_on_the_new) {
    counter->count(0.3f, 30, 20);
    // Under a tenth of the duration the rounded-up value is still the old one.
    EXPECT_EQ(counter->values, std::vector<std::int32_t>{30});
    h.step();
    // After two frames 16/18 of the way is left: 16/18 × 10 = 8.9, rounded up to 9, gives 29. One
    // frame earlier 17/18 × 10 = 9.4 rounded up to 10, hence the 30.
    EXPECT_EQ(counter->values, (std::vector<std::int32_t>{30, 29}));
    h.advance(0.3);
    EXPECT_EQ(counter->values.back(), 20);
    EXPECT_TRUE(monotonic_towards(20));
    // Each value is 20 + ceil(share left × 10): never below the true value.
    for (std::int32_t v : counter->values) {
        EXPECT_GE(v, 20);
        EXPECT_LE(v, 30);
    }
}

TEST_F(int_runner_test, reports_no_repeated_value_and_nothing_for_a_count_from_0_to_0) {
    counter->count(0.3f, 0, 2);
    h.advance(0.4);
    // The first frame gives ceil(1/18 × 2) = 1, and so does every frame up to the middle, yet the
    // 1 is reported once. The starting 0 is never reported.
    EXPECT_EQ(counter->values, (std::vector<std::int32_t>{1, 2}));
    counter->values.clear();
    counter->count(0.3f, 0, 0);
    h.advance(0.4);
    // A listener gets no call here, so it has to show its initial 0 by itself.
    EXPECT_TRUE(counter->values.empty());
}

TEST_F(int_runner_test, a_count_down_to_0_reports_the_0_at_its_end) {
    counter->count(0.3f, 10, 0);
    h.advance(0.4);
    EXPECT_EQ(counter->values.front(), 10);
    EXPECT_EQ(counter->values.back(), 0);
}

TEST_F(int_runner_test, a_duration_of_0_reports_the_end_at_once) {
    counter->count(0.0f, 5, 9);
    // Only the end arrives, within the starting call; the 5 is skipped and later frames add
    // nothing.
    EXPECT_EQ(counter->values, std::vector<std::int32_t>{9});
    h.advance(0.1);
    EXPECT_EQ(counter->values, std::vector<std::int32_t>{9});
}

// The ends of the 32-bit range: the span does not fit in 32 bits, and single precision rounds
// past the end; the count must still end exactly on its target and move one way.
struct extreme_case {
    std::int32_t from, to;
};

void PrintTo(const extreme_case& c, std::ostream* os) {
    *os << c.from << "_to_" << c.to;
}
class int_runner_extremes : public int_runner_test,
                            public ::testing::WithParamInterface<extreme_case> {};

TEST_P(int_runner_extremes, ends_exactly_on_the_target_without_leaving_the_range) {
    const extreme_case c = GetParam();
    counter->count(0.3f, c.from, c.to);
    h.advance(0.4);
    ASSERT_FALSE(counter->values.empty());
    EXPECT_EQ(counter->values.back(), c.to);
    EXPECT_TRUE(monotonic_towards(c.to));
    // The end check alone would miss a value that overshot or wrapped on the way, so each report
    // must lie between the two ends.
    for (std::int32_t v : counter->values) {
        EXPECT_GE(v, std::min(c.from, c.to));
        EXPECT_LE(v, std::max(c.from, c.to));
    }
}

// INT_MAX becomes 2147483648 in single precision, one past the range, and floats just below it lie
// 128 apart, so a span of 10 or 7 vanishes between them. From INT_MIN to INT_MAX the span is
// 4294967295, which overflows a signed 32-bit difference.
INSTANTIATE_TEST_SUITE_P(IntRunner, int_runner_extremes,
                         ::testing::Values(extreme_case{INT_MAX - 10, INT_MAX},
                                           extreme_case{INT_MAX, INT_MAX - 10},
                                           extreme_case{0, INT_MAX}, extreme_case{INT_MAX, 0},
                                           extreme_case{INT_MIN, INT_MAX},
                                           extreme_case{INT_MAX, INT_MIN},
                                           extreme_case{INT_MIN, INT_MIN + 7}));

using score_text_test = test_level::level_test;

TEST_F(score_text_test, a_fresh_install_shows_0_and_counts_nothing) {
    open(false);
    // A count from 0 to 0 reports nothing, so this 0 cannot come from the count.
    EXPECT_EQ(score_text(), "0");
    h->advance(0.5);
    EXPECT_EQ(score_text(), "0");
}

TEST_F(score_text_test, a_stored_score_of_40_counts_from_0_to_40_at_the_opening) {
    prefs().set_int(user_data::SCORE_6, 40);
    open(false);
    h->step();
    // The text heard the opening's announcement: its count has begun.
    const int first = std::stoi(score_text());
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 40);
    h->advance(0.15);
    const int middle = std::stoi(score_text());
    EXPECT_GT(middle, first);
    EXPECT_LT(middle, 40);
    h->advance(0.16);
    EXPECT_EQ(score_text(), "40");
}

TEST_F(score_text_test, a_second_change_cuts_the_count_short_and_counts_from_its_old_value) {
    prefs().set_int(user_data::SCORE_6, 100);
    open();
    EXPECT_EQ(score_text(), "100");
    auto& text = *h->find("ui/score")->get_component<ScoreTxt>();
    // Calls the handler directly, so the test chooses both values while the keeper's own score
    // stays at 100.
    text.ScoreChanged(100, 110);
    h->advance(0.1);
    const int cut = std::stoi(score_text());
    EXPECT_LT(cut, 110);
    text.ScoreChanged(110, 120);
    // The new count has taken only its first step: a small share of ten, rounded up, is 1, and 110
    // + 1 = 111.
    EXPECT_EQ(std::stoi(score_text()), 111);  // from 110, not from the number on screen
    h->advance(0.35);
    EXPECT_EQ(score_text(), "120");
}

TEST_F(score_text_test, a_mismatch_at_0_leaves_the_text_at_0) {
    open();
    ScoringCal::Instance().UserWrong();
    // Taking ten points from 0 must not show as -10; the wait gives a count that had begun time to
    // finish.
    h->advance(0.4);
    EXPECT_EQ(score_text(), "0");
}

TEST_F(score_text_test, takes_its_colour_from_the_scoring_slot_and_its_language_s_font) {
    RunTimeReskinData::ScoringColor = {true, {0.1f, 0.2f, 0.3f, 1.0f}};
    open(false);
    auto* t = h->find("ui/score")->get_component<engine::text>();
    EXPECT_EQ(t->get_color(), (engine::color{0.1f, 0.2f, 0.3f, 1.0f}));
    EXPECT_EQ(t->font_path(), "Fonts/impactreg");
}

TEST_F(score_text_test, leaves_the_keeper_when_its_scene_goes) {
    open(false);
    h->press_back();
    EXPECT_EQ(h->get_world().active_scene_name(), "start_scene");
    // The keeper is a process-wide instance that outlives the scene, so a handler left behind by
    // the text would now be called on a destroyed component. The fixture's own subscription lasts
    // until TearDown and records the change from 0 to 10.
    ScoringCal::Instance().UserRight();  // nobody but the test listens any more
    EXPECT_EQ(score_changes.back(), std::make_pair(0, 10));
}

}  // namespace
