// The levels' table against the game that reads it: each row's menu button, scene, board,
// score keeper, stored score, session counter and card back slot. The cases are the rows, so a
// level added to the table is checked here with nothing to add.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "engine/ui/image.hpp"
#include "frontend/levels.hpp"
#include "level_scene_fixture.hpp"
#include "localization/localized_text.hpp"
#include "scenes/level_layout.hpp"

namespace {

using level_scenes::level_scene_test;

// Two cards of the board that do not match.
std::pair<card*, card*> mismatched(main_cards& board) {
    card* a = board._cards.front();
    for (card* b : board._cards) {
        if (b->CardTag != a->CardTag) {
            return {a, b};
        }
    }
    return {a, nullptr};
}

TEST_F(level_scene_test, each_levels_button_opens_its_scene_with_its_cards_cost_score_and_slot) {
    for (const level_row& level : levels) {
        const std::string scene(level.scene);
        SCOPED_TRACE(scene);
        open("start_scene");
        h->step();
        engine::object* button = h->find("main_canvas/" + std::string(level.button.name));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->find_child("caption")->get_component<localized_text>()->stringType,
                  level.button.caption);
        // The boot fill has given the button's slot its default, which the plate shows.
        const engine::optional_color* plate_slot = reskin_color_slot(level.button.color_slot);
        ASSERT_NE(plate_slot, nullptr);
        EXPECT_EQ(button->get_component<engine::image>()->get_color(),
                  plate_slot->has_value ? plate_slot->value : level.button.plate);

        // A colour of the row's own, so that a board reading another row's slot shows another.
        const engine::color back{0.1f * static_cast<float>(level.type) + 0.1f, 0.2f, 0.3f, 1.0f};
        engine::optional_color* back_slot = reskin_color_slot(level.back_color_slot);
        ASSERT_NE(back_slot, nullptr);
        *back_slot = {true, back};
        prefs().set_int(level.score_key, 100);
        const std::int32_t opened = current_session::Instance().*level.opened_count;

        ASSERT_TRUE(h->click(*button));
        h->step();
        ASSERT_EQ(h->get_world().active_scene_name(), scene);
        EXPECT_EQ(board().Type, level.type);
        EXPECT_EQ(current_session::Instance().*level.opened_count, opened + 1);
        deal();
        EXPECT_EQ(board()._cards.size(), static_cast<std::size_t>(level.card_count));
        EXPECT_EQ(board().cards_back_color, back);
        EXPECT_EQ(ScoringCal::Instance().Score, 100);

        // A mismatch costs the row's points, stored under the row's key.
        const auto [a, b] = mismatched(board());
        ASSERT_NE(b, nullptr);
        click(*a);
        click(*b);
        h->advance(main_cards::AUTO_FLIP_BACK_DELAY + 0.1);
        EXPECT_EQ(ScoringCal::Instance().Score, 100 - level.mismatch_cost);
        EXPECT_EQ(prefs().get_int(level.score_key, -1), 100 - level.mismatch_cost);
    }
}

TEST_F(level_scene_test, each_rows_scene_deals_its_cards_on_the_rows_wide_and_tall_grids) {
    for (const level_row& level : levels) {
        for (const bool tall : {false, true}) {
            SCOPED_TRACE(std::string(level.scene) + (tall ? " tall" : " wide"));
            const level_arrangement& layout = tall ? level.portrait : level.landscape;
            // A grid without room for every card would stack the last ones on the first.
            EXPECT_GE(layout.grid.columns * layout.grid.rows, level.card_count);
            open(std::string(level.scene), tall ? 720 : 1280, tall ? 1280 : 720);
            h->step();
            const engine::object& holders = *h->find("main_cards");
            ASSERT_EQ(holders.child_count(), static_cast<std::size_t>(level.card_count));
            for (std::size_t i = 0; i < holders.child_count(); ++i) {
                const engine::vec2 at = scenes::card_position(layout.grid, static_cast<int>(i));
                const engine::vec3 p = holders.child(i)->local_position();
                EXPECT_EQ(p.x, at.x) << i;
                EXPECT_EQ(p.y, at.y) << i;
                EXPECT_EQ(holders.child(i)->local_scale().x, layout.grid.scale) << i;
            }
        }
    }
}

TEST(levels, each_row_stands_at_its_type_and_names_its_own_scene_key_button_and_slots) {
    scenes::register_all();
    std::set<std::string_view> scenes, keys, buttons, back_slots, plate_slots;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const level_row& level = levels[i];
        EXPECT_EQ(level_of(level.type), &level);
        EXPECT_EQ(level_of_scene(level.scene), &level);
        EXPECT_TRUE(engine::has_scene(std::string(level.scene))) << level.scene;
        EXPECT_TRUE(scenes.insert(level.scene).second) << level.scene;
        EXPECT_TRUE(keys.insert(level.score_key).second) << level.score_key;
        EXPECT_TRUE(buttons.insert(level.button.name).second) << level.button.name;
        EXPECT_TRUE(back_slots.insert(level.back_color_slot).second) << level.back_color_slot;
        EXPECT_TRUE(plate_slots.insert(level.button.color_slot).second) << level.button.color_slot;
        EXPECT_GT(level.mismatch_cost, 0) << level.scene;
        EXPECT_EQ(level.card_count % 2, 0) << level.scene;
    }
    EXPECT_EQ(level_of(static_cast<level_type>(levels.size())), nullptr);
    EXPECT_EQ(level_of(static_cast<level_type>(-1)), nullptr);
    EXPECT_EQ(level_of_scene("start_scene"), nullptr);
}

}  // namespace
