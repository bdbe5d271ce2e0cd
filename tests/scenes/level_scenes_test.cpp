/*
 * Plays the three level scenes end to end in the headless harness, from the opening to the win
 * show and the deal after it, and then checks how they look in windows of several shapes. The
 * fixture opens a scene, and deal() must run before a test reads or presses cards, because the
 * board is filled only once the opening's time has passed. Time moves only when a test steps,
 * advances or captures through the harness, so the durations here are points on the game's own
 * timeline. The parameterised suites run one body over a table of levels or window sizes, and the
 * single tests cover the score count, leaving a level early and turning the phone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "engine/render/sprite_renderer.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/text.hpp"
#include "frontend/rate_us.hpp"
#include "game/ScoreTxt.hpp"
#include "level_scene_fixture.hpp"
#include "scenes/level_orientation.hpp"

namespace {

using level_scenes::level_scene_test;

struct level_case {
    const char* scene;
    main_cards::SCENE_TYPE type;
    std::size_t cards;
    engine::color back;  // the scene's own card back colour
};

// GoogleTest finds this overload by the argument's namespace and prints the scene name for a
// failing case instead of the struct's raw bytes.
void PrintTo(const level_case& c, std::ostream* os) {
    *os << c.scene;
}

class every_level : public level_scene_test, public ::testing::WithParamInterface<level_case> {};

TEST_P(every_level, is_a_complete_level_that_opens_without_an_error) {
    const level_case& c = GetParam();
    open(c.scene);
    // The message is built only on failure, and the conditional keeps errors()[0] from being read
    // on an empty list.
    EXPECT_TRUE(h->log().errors().empty())
        << (h->log().errors().empty() ? "" : h->log().errors()[0]);
    EXPECT_EQ(board().Type, c.type);
    EXPECT_EQ(h->get_world().active_scene_name(), c.scene);
    ASSERT_NE(board().RateUs, nullptr);
    EXPECT_NE(board().RateUs->get_component<rate_us>(), nullptr);
    EXPECT_FALSE(board()._ifRateUsShown);  // the first level of a process never asks
    EXPECT_GE(board()._cards_sprites.size(), 10u);
    EXPECT_NE(board()._audio_source, nullptr);
    for (const auto* clip : {&board().card_clicked_effect, &board().match_effect,
                             &board().win_effect, &board().back_effect}) {
        EXPECT_TRUE(*clip);
    }
    deal();
    // This has to follow deal(), and the colour check below reads _cards[0], so it needs a board
    // that has been filled.
    EXPECT_EQ(board()._cards.size(), c.cards);
    const engine::color back = board()._cards[0]->_back->get_material().get_color("_Color");
    EXPECT_NEAR(back.r, c.back.r, 0.01f);
    EXPECT_NEAR(back.g, c.back.g, 0.01f);
    EXPECT_NEAR(back.b, c.back.b, 0.01f);

    // The win show's text carries the win string; the score text stands before the board.
    auto* win_text = h->find("win_game/win_txt")->get_component<engine::text>();
    EXPECT_EQ(win_text->get_text(), "You\nWon");
    EXPECT_EQ(win_text->font_path(), "Fonts/impactreg");
    engine::object& root = h->get_world().scene_root();
    EXPECT_LT(h->find("hud")->sibling_index(), h->find("main_cards")->sibling_index());
    EXPECT_NE(root.find("hud/ScoreTxt")->get_component<ScoreTxt>(), nullptr);
}

TEST_P(every_level, plays_to_its_win_show_and_deals_a_new_game) {
    open(GetParam().scene);
    deal();
    int wins = 0;
    // The handler writes to a local by reference and must be subscribed before the board is
    // cleared, or the win could pass unheard.
    board().GameWin.subscribe([&wins] { ++wins; });
    clear_board();
    h->advance(1.25);
    EXPECT_EQ(wins, 1);
    // Each pair is worth 10 and the fixture set the score to 0, so 6 cards give 3 pairs and 30, 12
    // give 60 and 20 give 100.
    EXPECT_EQ(ScoringCal::Instance().Score, static_cast<int>(GetParam().cards / 2) * 10);
    auto* show = h->find("win_game")->get_component<win_game>();
    EXPECT_TRUE(show->bg->enabled);
    h->advance(3.5);
    EXPECT_EQ(h->get_world().active_scene_name(), GetParam().scene);
    // The scene has the same name before and after the win, so the name cannot prove a reload. The
    // counters began at 0, so 2 stands for the first opening and the one after the win.
    EXPECT_EQ(current_session::Instance().CardsSceneOpenedCount(), 2);
    deal();
    // board() looks the component up at each call, so this reads the board of the newly opened
    // scene.
    EXPECT_EQ(board()._cards.size(), GetParam().cards);
    EXPECT_TRUE(h->log().errors().empty());
}

INSTANTIATE_TEST_SUITE_P(
    level_scenes, every_level,
    ::testing::Values(
        level_case{"6_cards", main_cards::SCENE_TYPE::SIX, 6, {0.918f, 0.847f, 0.282f, 1.0f}},
        level_case{"12_cards", main_cards::SCENE_TYPE::TWELVE, 12, {0.498f, 0.580f, 0.239f, 1.0f}},
        level_case{"20_cards", main_cards::SCENE_TYPE::TWENTY, 20, {0.561f, 0.514f, 0.620f, 1.0f}}),
    [](const auto& info) { return "level_" + std::to_string(info.param.cards); });

TEST_F(level_scene_test, a_stored_score_of_40_counts_from_0_to_40_at_the_opening) {
    prefs().set_int(user_data::SCORE_6, 40);
    open("6_cards");
    auto* text = h->find("hud/ScoreTxt")->get_component<engine::text>();
    std::vector<int> shown;
    // The harness runs at 60 frames a second, so the count has half a second to reach 40.
    for (int frame = 0; frame < 30; ++frame) {
        h->step();
        const int value = std::stoi(text->get_text());
        // Only changes are recorded, so a value held for several frames appears once and the
        // strict rise tested below is fair.
        if (shown.empty() || shown.back() != value) {
            shown.push_back(value);
        }
    }
    // This also guards front() and back(), which need a list that is not empty.
    ASSERT_GE(shown.size(), 3u);  // counted, not set
    EXPECT_GT(shown.front(), 0);
    EXPECT_LT(shown.front(), 40);
    EXPECT_EQ(shown.back(), 40);
    for (std::size_t i = 1; i < shown.size(); ++i) {
        EXPECT_GT(shown[i], shown[i - 1]);
    }
}

TEST_F(level_scene_test, the_back_button_leaves_during_a_match) {
    open("12_cards");
    deal();
    auto& live = board()._cards;
    // Both cards are chosen before the first press, because a matched pair leaves _cards, which is
    // what ends the loop in clear_board().
    card* a = live[0];
    card* b = nullptr;
    for (card* c : live) {
        if (c != a && c->CardTag == a->CardTag) {
            b = c;
        }
    }
    click(*a);
    click(*b);
    h->advance(0.2);
    ASSERT_TRUE(h->click(*h->find("back_btn")));
    EXPECT_EQ(h->get_world().active_scene_name(), "start_scene");
    // The match was only 0.2 s old when the scene was left. The extra second gives whatever it
    // still had pending time to run, and the menu must stay open.
    h->advance(1.0);
    EXPECT_EQ(h->get_world().active_scene_name(), "start_scene");
}

TEST_F(level_scene_test, the_back_button_leaves_during_the_win_show) {
    open("6_cards");
    deal();
    clear_board();
    // The win test sees the level open again by 1.25 + 3.5 = 4.75 s after the last press, so at
    // 3.2 s the show is still up.
    h->advance(1.2 + 2.0);
    ASSERT_TRUE(h->find("win_game")->get_component<win_game>()->bg->enabled);
    ASSERT_TRUE(h->click(*h->find("back_btn")));
    EXPECT_EQ(h->get_world().active_scene_name(), "start_scene");
    // This reaches 5.2 s after the last press, past the 4.75 s by which a finished show has
    // reopened its level, so a reload that outlived the scene would be noticed here.
    h->advance(2.0);
    EXPECT_EQ(h->get_world().active_scene_name(), "start_scene");
}

TEST_F(level_scene_test, the_back_key_leaves_for_the_menu) {
    open("20_cards");
    deal();
    h->press_back();
    EXPECT_EQ(h->get_world().active_scene_name(), "start_scene");
}

// What a player sees: the background fills the window (no letterbox bars), and the cards lie
// inside it, at a landscape window and at a tall phone's.
struct rgb {
    int r, g, b;
};
// Rows are stored one after another with four bytes a pixel: in a picture 1280 wide, (2, 2) starts
// at byte (2 * 1280 + 2) * 4 = 10248. The coordinates are not checked, so callers must stay inside
// the picture.
rgb pixel_at(const engine::picture& pic, int x, int y) {
    const unsigned char* p = &pic.rgba[(static_cast<std::size_t>(y) * pic.width + x) * 4];
    return {p[0], p[1], p[2]};
}
bool is_black(rgb c) {
    return c.r < 12 && c.g < 12 && c.b < 12;
}

struct window_case {
    int width, height;
    bool portrait;
};

void PrintTo(const window_case& c, std::ostream* os) {
    *os << c.width << "x" << c.height;
}
class level_look : public level_scene_test, public ::testing::WithParamInterface<window_case> {};

TEST_P(level_look, fills_the_window_and_keeps_every_card_inside_it) {
    const window_case& w = GetParam();
    open("20_cards", w.width, w.height);
    deal();
    const engine::picture frame = h->capture();
    ASSERT_EQ(frame.width, w.width);
    // Bars at the sides would cover the corners, and bars above and below would cover the corners
    // and the two middle points as well.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{2, 2},
                                                               {w.width - 3, 2},
                                                               {2, w.height - 3},
                                                               {w.width - 3, w.height - 3},
                                                               {w.width / 2, 4},
                                                               {w.width / 2, w.height - 4}}) {
        EXPECT_FALSE(is_black(pixel_at(frame, x, y))) << x << "," << y;
    }
    auto* layout = h->get_world().scene_root().get_component<scenes::level_orientation>();
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->portrait(), w.portrait);
    // Every card, the score and the back button are pressable inside the window, and do not
    // overlap one another.
    std::vector<engine::rect> boxes;
    // The cards go in first, so boxes[0] is a card for the size check at the end. With 20 cards,
    // index 20 in a message is the back button and 21 is the score.
    for (card* c : board()._cards) {
        boxes.push_back(c->owner().get_component<engine::box_collider>()->pixel_bounds());
    }
    boxes.push_back(h->find("back_btn")->get_component<engine::box_collider>()->pixel_bounds());
    boxes.push_back(h->find("hud/ScoreTxt")->get_component<engine::ui_rect>()->pixel_bounds());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const engine::rect& r = boxes[i];
        EXPECT_GE(r.x, 0.0f);
        EXPECT_GE(r.y, 0.0f);
        EXPECT_LE(r.x + r.w, static_cast<float>(w.width));
        EXPECT_LE(r.y + r.h, static_cast<float>(w.height));
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            const engine::rect& o = boxes[j];
            // Two boxes are apart when one ends before the other begins on either axis. Touching
            // edges count as apart: a box from 0 to 10 and one starting at 10 do not overlap.
            const bool apart =
                r.x + r.w <= o.x || o.x + o.w <= r.x || r.y + r.h <= o.y || o.y + o.h <= r.y;
            EXPECT_TRUE(apart) << i << " overlaps " << j;
        }
    }
    // A card on a tall phone is no smaller than a third of its size on a wide window.
    EXPECT_GT(boxes[0].w, w.portrait ? 100.0f : 120.0f);
}

// The two window shapes are each tried upright and on their side, and the generated names read
// like 1280x720.
INSTANTIATE_TEST_SUITE_P(
    level_scenes, level_look,
    ::testing::Values(window_case{1280, 720, false}, window_case{720, 1280, true},
                      window_case{1080, 2340, true}, window_case{2340, 1080, false}),
    [](const auto& info) {
        return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
    });

TEST_F(level_scene_test, turning_the_phone_lays_the_cards_out_again_and_play_goes_on) {
    open("12_cards");
    deal();
    card* first = board()._cards[0];
    click(*first);
    h->resize(720, 1280);
    // The new layout is applied during a frame, so a step must come between the resize and the
    // next press.
    h->step();
    EXPECT_EQ(h->get_world().design_size().x, 1000.0f);
    // With only one card turned up no pair can have been removed, so index 1 is still a different
    // card from the first.
    card* second = board()._cards[1];
    click(*second);  // pressed where it is drawn now
    EXPECT_EQ(second->_filpped_to_side, FlipSide::Front);
    h->resize(1280, 720);
    h->step();
    EXPECT_EQ(h->get_world().design_size().x, 2048.0f);
}

}  // namespace
