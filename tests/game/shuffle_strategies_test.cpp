/*
 * Checks how cards are dealt in pairs, first on strategies driven by hand, then through the
 * factory that picks one, and last in a whole level. The regular strategy does its work in
 * startShuffleStrategy, before any click; the helping one deals nothing there and gives each card
 * its tag and picture when it is clicked. A strategy called by hand needs the list of cards
 * already face up, which the tests keep as the board would. The factory and level tests run on the
 * level fixture, since the choice depends on the stored launch count and the session's opening
 * counters.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "card_fixture.hpp"
#include "frontend/levels.hpp"
#include "game/RegularShufflStrategy.hpp"
#include "game/ShufflStrategy6CardsRightAlwayes.hpp"
#include "game/ShufflStrategyFactory.hpp"
#include "level_fixture.hpp"

namespace {

/// Cards and pictures for a strategy, outside any scene.
struct table {
    // Owns the card objects; the raw pointers in cards stay valid only as long as this world does.
    engine::world w;
    std::vector<card*> cards;
    std::vector<engine::sprite_ptr> pictures;

    table(int card_count, int picture_count) {
        for (int i = 0; i < card_count; ++i) {
            cards.push_back(
                &test_cards::build_card(w.scene_root().add_child("h" + std::to_string(i))));
        }
        for (int i = 0; i < picture_count; ++i) {
            pictures.push_back(
                engine::make_solid_sprite(2, 2, engine::white, "p" + std::to_string(i)));
        }
    }
    static const engine::sprite_ptr& picture_of(const card* c) { return c->_front->get_sprite(); }
};

// Neighbours form a pair: cards 6 and 7 both get tag 6 (7 / 2 * 2) and picture 3. With twelve
// pictures for ten pairs, the last two go unused.
TEST(RegularShufflStrategy, deals_twenty_cards_as_ten_pairs_of_the_first_ten_pictures) {
    table t(20, 12);
    RegularShufflStrategy s(t.cards, t.pictures);
    s.startShuffleStrategy();
    std::map<int, int> per_tag;
    for (int i = 0; i < 20; ++i) {
        ++per_tag[t.cards[i]->CardTag];
        EXPECT_EQ(t.cards[i]->CardTag, i / 2 * 2);
        EXPECT_EQ(table::picture_of(t.cards[i]), t.pictures[i / 2]);
    }
    EXPECT_EQ(per_tag.size(), 10u);
    for (const auto& [tag, count] : per_tag) {
        EXPECT_EQ(count, 2) << tag;
    }
}

// The list shrinks after the strategy is built, so the deal must read the caller's list and not a
// copy. The card that was third is now first and gets picture 0; a copy taken earlier would have
// given it picture 1.
TEST(RegularShufflStrategy, sees_the_board_s_live_lists) {
    table t(4, 2);
    RegularShufflStrategy s(t.cards, t.pictures);
    t.cards.erase(t.cards.begin(), t.cards.begin() + 2);  // a pair removed before the deal
    card* kept = t.cards[0];
    s.startShuffleStrategy();
    EXPECT_EQ(table::picture_of(kept), t.pictures[0]);
}

// The third pair has index 2, which wraps to picture 0 with two pictures. It then looks like the
// first pair, but its tag is 4 and not 0, and the tag is what tells pairs apart.
TEST(RegularShufflStrategy, reuses_pictures_when_there_are_fewer_than_pairs) {
    table t(6, 2);
    RegularShufflStrategy s(t.cards, t.pictures);
    s.startShuffleStrategy();
    EXPECT_EQ(table::picture_of(t.cards[4]), t.pictures[0]);
    EXPECT_EQ(table::picture_of(t.cards[5]), t.pictures[0]);
    EXPECT_EQ(t.cards[4]->CardTag, 4);  // its own pair all the same
}

TEST(RegularShufflStrategy, with_no_pictures_deals_tags_and_leaves_the_pictures) {
    table t(4, 0);
    const engine::sprite_ptr before = table::picture_of(t.cards[0]);
    RegularShufflStrategy s(t.cards, t.pictures);
    s.startShuffleStrategy();
    EXPECT_EQ(table::picture_of(t.cards[0]), before);
    EXPECT_EQ(t.cards[3]->CardTag, 2);
}

// Five cards make two pairs and one left over. A tag shared with a pair would let the odd card
// match one of its cards and leave the other without a partner.
TEST(RegularShufflStrategy, gives_the_last_card_of_an_odd_count_a_tag_no_other_card_has) {
    table t(5, 3);
    RegularShufflStrategy s(t.cards, t.pictures);
    s.startShuffleStrategy();
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(t.cards[i]->CardTag, t.cards[4]->CardTag);
    }
}

TEST(ShufflStrategy6CardsRightAlwayes, makes_every_attempt_a_match_with_the_next_picture) {
    table t(6, 3);
    ShufflStrategy6CardsRightAlwayes s(t.cards, t.pictures);
    s.startShuffleStrategy();
    EXPECT_EQ(t.cards[0]->CardTag, 0);  // nothing dealt before a click
    std::vector<card*> up;
    // Pairs found in the order (5, 2), (0, 3), (1, 4): pictures 0, 1, 2.
    const int order[][2] = {{5, 2}, {0, 3}, {1, 4}};
    // The list passed with each click holds the cards that were face up before it: empty for the
    // first card of a pair, the first card for the second. Every clicked card gets tag 1, so any
    // two match, and lastIndex moves on only once the pair is complete.
    for (int pair = 0; pair < 3; ++pair) {
        card* first = t.cards[order[pair][0]];
        card* second = t.cards[order[pair][1]];
        s.cardClickShuffleStrategy(*first, up);
        up = {first};
        s.cardClickShuffleStrategy(*second, up);
        up.clear();
        EXPECT_EQ(first->CardTag, 1);
        EXPECT_EQ(second->CardTag, 1);
        EXPECT_EQ(table::picture_of(first), t.pictures[pair]);
        EXPECT_EQ(table::picture_of(second), t.pictures[pair]);
        EXPECT_EQ(s.lastIndex, pair);
    }
}

// The clicked card is itself the one face up, so no pair is finished: lastIndex stays at -1 and
// picture 0 remains reserved. The next different card takes that picture and moves lastIndex to 0.
TEST(ShufflStrategy6CardsRightAlwayes, a_second_click_on_the_face_up_card_keeps_the_pair_picture) {
    table t(6, 3);
    ShufflStrategy6CardsRightAlwayes s(t.cards, t.pictures);
    std::vector<card*> up;
    s.cardClickShuffleStrategy(*t.cards[0], up);
    up = {t.cards[0]};
    s.cardClickShuffleStrategy(*t.cards[0], up);
    EXPECT_EQ(s.lastIndex, -1);
    EXPECT_EQ(table::picture_of(t.cards[0]), t.pictures[0]);
    s.cardClickShuffleStrategy(*t.cards[1], up);
    EXPECT_EQ(table::picture_of(t.cards[1]), t.pictures[0]);
    EXPECT_EQ(s.lastIndex, 0);
}

TEST(ShufflStrategy6CardsRightAlwayes, reuses_pictures_and_survives_an_empty_list) {
    table t(6, 1);
    ShufflStrategy6CardsRightAlwayes s(t.cards, t.pictures);
    std::vector<card*> up;
    s.cardClickShuffleStrategy(*t.cards[0], up);
    up = {t.cards[0]};
    s.cardClickShuffleStrategy(*t.cards[1], up);
    // An empty face-up list starts a second pair, whose index 1 wraps back to the only picture.
    s.cardClickShuffleStrategy(*t.cards[2], {});
    EXPECT_EQ(table::picture_of(t.cards[2]), t.pictures[0]);

    table none(2, 0);
    const engine::sprite_ptr before = table::picture_of(none.cards[0]);
    ShufflStrategy6CardsRightAlwayes empty(none.cards, none.pictures);
    empty.cardClickShuffleStrategy(*none.cards[0], {});
    // The tag is set even with no picture to give, so the cards still match.
    EXPECT_EQ(none.cards[0]->CardTag, 1);
    EXPECT_EQ(table::picture_of(none.cards[0]), before);
}

// The factory: launch count, level and openings in this process decide the deal.
struct factory_case {
    int launches;
    main_cards::SCENE_TYPE type;
    // Openings so far in this process, counting the one being dealt.
    int opened6, opened12, opened20;
    bool helping;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// factory_case. The enum's value indexes the names, which therefore have to follow the enum's
// order.
void PrintTo(const factory_case& c, std::ostream* os) {
    const char* const levels[] = {"6", "12", "20"};
    *os << "launch_" << c.launches << "_" << levels[static_cast<int>(c.type)] << "_cards_opened_"
        << c.opened6 << "_" << c.opened12 << "_" << c.opened20;
}

// WithParamInterface adds only the parameter, because level_test already brings the testing::Test
// base.
class factory_test : public test_level::level_test,
                     public ::testing::WithParamInterface<factory_case> {};

TEST_P(factory_test, picks_the_helping_deal_only_for_the_first_launch_s_first_two_openings) {
    const factory_case& c = GetParam();
    launches(c.launches);
    current_session& s = current_session::Instance();
    s.Cards6SceneOpenedCount = c.opened6;
    s.Cards12SceneOpenedCount = c.opened12;
    s.Cards20SceneOpenedCount = c.opened20;
    // Left empty, as the choice of strategy does not depend on the cards or pictures.
    std::vector<card*> cards;
    std::vector<engine::sprite_ptr> pictures;
    auto strategy = ShufflStrategyFactory::create(cards, pictures, c.type);
    EXPECT_EQ(dynamic_cast<ShufflStrategy6CardsRightAlwayes*>(strategy.get()) != nullptr,
              c.helping);
    EXPECT_EQ(dynamic_cast<RegularShufflStrategy*>(strategy.get()) != nullptr, !c.helping);
}

using T = main_cards::SCENE_TYPE;
// Openings of all levels count together: 1 + 1 + 0 is the second opening and still helps, while 2
// + 1 + 0 is the third and does not.
INSTANTIATE_TEST_SUITE_P(
    ShufflStrategyFactory, factory_test,
    ::testing::Values(factory_case{1, T::SIX, 1, 0, 0,
                                   true},  // the first opening of the first launch
                      factory_case{1, T::SIX, 2, 0, 0, true},   // after one win: the second opening
                      factory_case{1, T::SIX, 3, 0, 0, false},  // after two wins: the third opening
                      factory_case{1, T::SIX, 1, 1, 0, true},  // 12 cards first, back, then 6 cards
                      factory_case{1, T::SIX, 2, 1, 0, false},     // ... and 6 cards once more
                      factory_case{1, T::TWELVE, 0, 1, 0, false},  // the harder levels never help
                      factory_case{1, T::TWENTY, 0, 0, 1, false},
                      factory_case{2, T::SIX, 1, 0, 0, false},  // any later launch
                      factory_case{0, T::SIX, 1, 0, 0, false}));

using factory_rows_test = test_level::level_test;

TEST_F(factory_rows_test, the_first_launch_s_first_opening_gets_the_deal_its_level_s_row_names) {
    launches(1);
    for (const level_row& level : levels) {
        current_session& s = current_session::Instance();
        // Each row must be the first opening of the process, so the counts left by the row before
        // are cleared.
        s.Cards6SceneOpenedCount = s.Cards12SceneOpenedCount = s.Cards20SceneOpenedCount = 0;
        s.SceneOpened(level.opened_count);
        std::vector<card*> cards;
        std::vector<engine::sprite_ptr> pictures;
        auto strategy = ShufflStrategyFactory::create(cards, pictures, level.type);
        EXPECT_EQ(dynamic_cast<ShufflStrategy6CardsRightAlwayes*>(strategy.get()) != nullptr,
                  level.strategy == deal_strategy::helps_first_games)
            << level.scene;
    }
}

using helping_board_test = test_level::level_test;

TEST_F(helping_board_test, the_first_launch_s_easy_level_matches_every_attempt) {
    // Must come before open(), since the fixture starts at launch 5, which gets the regular deal.
    launches(1);
    open();
    ASSERT_NE(dynamic_cast<ShufflStrategy6CardsRightAlwayes*>(board()._ShuffleStrategy.get()),
              nullptr);
    std::vector<engine::sprite_ptr> shown;
    for (int pair = 0; pair < 3; ++pair) {
        // Matched cards leave _cards, so front and back are a new pair each round and the list
        // goes from six to four, two and none.
        card* a = board()._cards.front();
        card* b = board()._cards.back();
        click(*a);
        click(*b);
        EXPECT_EQ(a->_front->get_sprite(), b->_front->get_sprite());
        shown.push_back(a->_front->get_sprite());
    }
    EXPECT_TRUE(board()._cards.empty());
    h->advance(1.3);
    EXPECT_EQ(ScoringCal::Instance().Score, 30);
    const auto& order = board()._random_ordered_sprites;
    // Stops the test before the three elements below are read from a shorter list.
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(shown, (std::vector<engine::sprite_ptr>{order[0], order[1], order[2]}));
}

}  // namespace
