/*
 * Opens boards with a faulty setup and plays them to the end, to show that a fault costs one error
 * line and not the game. Each case changes the level's config or picture slot, then the shared
 * test opens the level, checks the error, clicks matching pairs until none are left and checks
 * score and win. The set-up has to run before open(), because the board is built from those
 * values. The later tests check which pictures a board takes, depending on how the slot was
 * filled.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "level_fixture.hpp"

namespace {

using test_level::config;

// A board the scene or the slots got wrong: one error line naming the problem, and a game that
// still plays as far as it can.
struct broken_case {
    // Also becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    std::function<void()> set_up;
    const char* error_names;  // a part of the one error line
    // The number of cards on the board after opening. The expected score follows from it: 7 cards
    // make 3 pairs and 30 points.
    std::size_t cards_in_play;
};

void PrintTo(const broken_case& c, std::ostream* os) {
    *os << c.name;
}

class broken_board_test : public test_level::level_test,
                          public ::testing::WithParamInterface<broken_case> {};

TEST_P(broken_board_test, logs_one_error_naming_the_problem_and_plays_on) {
    GetParam().set_up();
    open();
    const auto errors = h->log().errors();
    // An ASSERT, because the next line reads errors[0].
    ASSERT_EQ(errors.size(), 1u) << (errors.empty() ? "" : errors[0]);
    EXPECT_NE(errors[0].find(GetParam().error_names), std::string::npos) << errors[0];
    ASSERT_EQ(board()._cards.size(), GetParam().cards_in_play);

    int wins = 0;
    board().GameWin.subscribe([&wins] { ++wins; });
    // Every pair there is can be found; a lone card of an odd count never matches.
    while (board()._cards.size() >= 2) {
        bool found = false;
        // A reference to the board's own list, which shrinks as pairs are matched. Both pointers
        // are therefore taken before the first click, and found ends the two loops before the
        // indices are used again.
        auto& live = board()._cards;
        for (std::size_t i = 0; i < live.size() && !found; ++i) {
            for (std::size_t j = i + 1; j < live.size() && !found; ++j) {
                if (live[i]->CardTag == live[j]->CardTag) {
                    card* a = live[i];
                    card* b = live[j];
                    click(*a);
                    click(*b);
                    found = true;
                }
            }
        }
        // No two remaining cards share a tag; without this exit the outer loop would never end.
        if (!found) {
            break;
        }
    }
    // Gives the last pair's turns and fades time to finish before score and win are checked.
    h->advance(1.3);
    EXPECT_EQ(ScoringCal::Instance().Score, static_cast<int>(GetParam().cards_in_play / 2) * 10);
    EXPECT_EQ(wins, 1);
    // Still the one line from opening: playing on must not add another.
    EXPECT_EQ(h->log().errors().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    main_cards, broken_board_test,
    ::testing::Values(
        broken_case{"odd_card_count", [] { config().cards = 7; }, "7 cards, an odd number", 7},
        broken_case{"holder_without_card_ui",
                    [] {
                        // Seven holders, so that losing one leaves an even 6; with six, the odd
                        // count would add a second error line.
                        config().cards = 7;
                        config().holders_without_card_ui = {3};
                    },
                    "'card_3' of the board 'main_cards' has no child 'card_ui'", 6},
        broken_case{"fewer_pictures_than_pairs",
                    [] {
                        RunTimeReskinData::Cards = std::vector<engine::sprite_ptr>{
                            engine::make_solid_sprite(2, 2, engine::white, "a"),
                            engine::make_solid_sprite(2, 2, engine::white, "b")};
                    },
                    "2 card pictures for 3 pairs", 6},
        broken_case{"empty_cards_slot",
                    [] { RunTimeReskinData::Cards = std::vector<engine::sprite_ptr>{}; },
                    "no card pictures for its 3 pairs", 6}),
    [](const auto& info) { return std::string(info.param.name); });

using picture_source_test = test_level::level_test;

TEST_F(picture_source_test, a_cards_slot_with_a_list_is_used_unchanged_whatever_its_length) {
    // Eleven pictures are far more than the board's pairs need, so a list that was cut or refilled
    // would differ from this one.
    std::vector<engine::sprite_ptr> list;
    for (int i = 0; i < 11; ++i) {
        list.push_back(engine::make_solid_sprite(2, 2, engine::white, "own" + std::to_string(i)));
    }
    RunTimeReskinData::Cards = list;
    open();
    EXPECT_EQ(board()._cards_sprites, list);
    for (card* c : cards()) {
        // rfind with position 0 matches only at the start of the name, so this asks for the prefix
        // "own".
        EXPECT_EQ(c->_front->get_sprite()->name().rfind("own", 0), 0u);
    }
}

TEST_F(picture_source_test, an_empty_slot_falls_back_to_the_cards_front_folder) {
    open();
    const auto folder = engine::resources::load_all_sprites("cards_front");
    // Makes sure that the comparison below is not between two empty lists.
    ASSERT_GE(folder.size(), 10u);
    EXPECT_EQ(board()._cards_sprites, folder);
    EXPECT_TRUE(h->log().errors().empty());
}

TEST_F(picture_source_test, the_cards_with_no_picture_keep_the_scene_s_picture) {
    // An empty list that was assigned counts as a filled slot, so the folder is not used, unlike
    // for a slot left alone.
    RunTimeReskinData::Cards = std::vector<engine::sprite_ptr>{};
    open();
    for (card* c : cards()) {
        EXPECT_EQ(c->_front->get_sprite()->name(), "front");
    }
}

}  // namespace
