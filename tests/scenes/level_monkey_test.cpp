// Thousands of random presses, back keys and frame times over the three levels. Whatever the
// player does: the score never goes below 0, each mismatch is charged once, a game is won at
// most once (and exactly once when its win show reloads the level), and nothing crashes.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "engine/core/random.hpp"
#include "level_scene_fixture.hpp"

namespace {

using level_scenes::level_scene_test;

const char* const levels[] = {"6_cards", "12_cards", "20_cards"};

bool is_level(const std::string& name) {
    return std::find(std::begin(levels), std::end(levels), name) != std::end(levels);
}

class monkey : public level_scene_test {
  protected:
    /// One level opening: its board's pending mismatch and its wins.
    struct game {
        std::uint64_t pending_mismatch = 0;  // routine id, 0 when none
        int wins = 0;
        bool board_cleared = false;
    };

    void watch_scores() {
        _token = ScoringCal::Instance().ScoreChanged.subscribe(
            [this](std::int32_t from, std::int32_t to) {
                EXPECT_GE(to, 0) << "after " << from;
                const int openings = current_session::Instance().CardsSceneOpenedCount();
                if (openings != _openings_seen) {
                    _openings_seen = openings;  // the opening announces the stored score
                    return;
                }
                if (to == from + main_cards_points_for_right()) {
                    return;
                }
                ++_charges_this_frame;
                const int cost = ScoringCal::Instance()._points_for_worng;
                EXPECT_EQ(to, std::max(0, from - cost)) << from << " -> " << to;
            });
    }
    static int main_cards_points_for_right() { return ScoringCal::_points_for_right; }

    void TearDown() override {
        ScoringCal::Instance().ScoreChanged.unsubscribe(_token);
        level_scene_test::TearDown();
    }

    engine::subscription _token = 0;
    int _openings_seen = 0;
    int _charges_this_frame = 0;
};

TEST_F(monkey, random_play_over_the_three_levels_keeps_the_game_s_rules) {
    // The monkey's own draws, apart from the game's, and the same on every standard library.
    engine::random_source random;
    random.seed(20240501);
    const auto pick = [&random](std::size_t count) {
        return static_cast<std::size_t>(random.range(0, static_cast<int>(count)));
    };
    engine::rng().seed(7);
    // The first launch: the first openings are dealt by the helping strategy, the rest regularly.
    prefs().set_int(user_data::USER_SESSION, 1);
    watch_scores();
    open("6_cards");

    int mismatches = 0;
    int charges = 0;
    int games_won = 0;
    int reloads_after_win = 0;
    int opening = current_session::Instance().CardsSceneOpenedCount();
    game current;
    engine::subscription win_token = 0;
    auto follow_board = [&] {
        current = game{};
        win_token = board().GameWin.subscribe([&current] { ++current.wins; });
    };
    follow_board();
    (void)win_token;

    const int actions = 6000;
    for (int action = 0; action < actions; ++action) {
        // Frame times from a fast phone to a stall (the engine clamps past 1/3 s).
        h->set_frame_dt(random.range(0, 50) == 0 ? 0.5f : random.range_float(0.004f, 0.12f));
        const std::string scene = h->get_world().active_scene_name();
        _charges_this_frame = 0;

        const int roll = random.range(0, 100);
        if (!is_level(scene)) {
            // The menu: open a random level, as its buttons would.
            ASSERT_TRUE(h->load(levels[pick(3)]));
        } else if (roll < 2) {
            h->press_back();
        } else if (roll < 3) {
            ASSERT_TRUE(h->click(*h->find("back_btn")));
        } else if (roll < 70) {
            // A card, most of the time one still in play.
            auto& live = board()._cards;
            std::vector<card*> all;
            h->find("main_cards")->get_components_in_children(all, true);
            card* target =
                !live.empty() && roll < 60 ? live[pick(live.size())] : all[pick(all.size())];
            ASSERT_TRUE(h->click(target->owner()));
        } else if (roll < 80) {
            h->click_at({random.range_float(0.0f, 1280.0f), random.range_float(0.0f, 720.0f)});
        } else {
            h->step(1 + random.range(0, 20));
        }

        const std::string now = h->get_world().active_scene_name();
        const int now_opening = current_session::Instance().CardsSceneOpenedCount();
        const bool same_game = is_level(now) && now == scene && now_opening == opening;
        charges += _charges_this_frame;
        EXPECT_GE(ScoringCal::Instance().Score, 0);

        if (same_game) {
            const std::uint64_t pending = board()._auto_flip_cort.id();
            const bool ended = current.pending_mismatch != 0 && pending != current.pending_mismatch;
            // A mismatch that ends is charged in that frame, exactly once; nothing else is.
            EXPECT_EQ(_charges_this_frame, ended ? 1 : 0) << "action " << action;
            if (pending != 0 && pending != current.pending_mismatch) {
                ++mismatches;
            }
            current.pending_mismatch = pending;
            EXPECT_LE(current.wins, 1);
            current.board_cleared = current.board_cleared || board()._cards.empty();
        } else {
            // The game ended this frame: a pending mismatch may have been charged before the
            // scene went (its two seconds were up), never twice.
            EXPECT_LE(_charges_this_frame, current.pending_mismatch != 0 ? 1 : 0);
            EXPECT_LE(current.wins, 1);
            games_won += current.wins;
            if (now == scene && now_opening != opening) {
                // The level loaded itself again: only the win show does that, after one win.
                EXPECT_EQ(current.wins, 1) << "action " << action;
                ++reloads_after_win;
            }
            opening = now_opening;
            current = game{};
            if (is_level(now)) {
                follow_board();
            }
        }
    }
    // The monkey really played: mismatches, charges and whole games.
    EXPECT_GT(mismatches, 100);
    EXPECT_GT(charges, 100);
    EXPECT_LE(charges, mismatches);
    EXPECT_GT(games_won + current.wins, 3);
    EXPECT_GT(reloads_after_win, 0);
    EXPECT_TRUE(h->log().errors().empty())
        << (h->log().errors().empty() ? "" : h->log().errors()[0]);
    std::printf("monkey: %d mismatches, %d charged, %d games won, %d new deals after a win\n",
                mismatches, charges, games_won + current.wins, reloads_after_win);
}

}  // namespace
