/*
 * Follows choices made in the form into the running game and back. The form writes static slots,
 * which the menu and the levels read after the scene changes, so the tests compare what is on
 * screen with those slots. Reopening the form is checked separately, with the slots emptied first
 * so that the values must come from the preferences.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "authoring_fixture.hpp"
#include "engine/render/sprite_renderer.hpp"
#include "engine/ui/text.hpp"
#include "frontend/main_canvas.hpp"
#include "game/card.hpp"

namespace {

using namespace authoring_testing;

using play_from_the_form = authoring_test;

TEST_F(play_from_the_form, play_shows_the_new_look_and_escape_on_the_menu_comes_back) {
    for (const char* action : {"Play", "Import"}) {
        SCOPED_TRACE(action);
        open_form();
        fill_form();
        ASSERT_TRUE(
            harness().click(*harness().find(std::string("reskin_canvas/actions/") + action)));
        harness().step(2);
        ASSERT_EQ(harness().get_world().active_scene_name(), "start_scene");
        auto* menu = harness().find("main_canvas")->get_component<main_canvas>();
        ASSERT_NE(menu, nullptr);
        // The slot is still filled after the scene change, so it can serve as the expected value.
        EXPECT_EQ(menu->MemoryGameText->get_color(), RunTimeReskinData::MemmoryGameColor.value);

        harness().press_back();
        harness().step(2);
        ASSERT_EQ(harness().get_world().active_scene_name(), "reskin_scene");
        EXPECT_EQ(form().widgets().size(), 16u);
    }
}

TEST_F(play_from_the_form, the_levels_deal_the_chosen_card_pictures_and_none_of_their_own) {
    open_form();
    fill_form();
    ASSERT_TRUE(RunTimeReskinData::Cards.has_value());
    // The list of sprite pointers is kept for comparison with the faces dealt; the match is by
    // identity, not by picture content.
    const std::vector<engine::sprite_ptr> chosen = *RunTimeReskinData::Cards;
    form().Play();
    harness().step(2);
    ASSERT_TRUE(harness().load("12_cards"));
    // The deal takes game time, so the clock is moved on before the cards are counted.
    harness().advance(2.0);
    int faces = 0;
    harness().get_world().for_each_object([&](engine::object& o) {
        if (const card* c = o.get_component<card>(); c != nullptr && c->_front != nullptr) {
            ++faces;
            EXPECT_NE(std::find(chosen.begin(), chosen.end(), c->_front->get_sprite()),
                      chosen.end());
        }
    });
    // Without this count the test would pass with no card found, since the check inside the loop
    // would never run.
    EXPECT_EQ(faces, 12);
    // Drawn, the pictures held as small copies are read again from their files.
    const engine::picture frame = harness().capture();
    EXPECT_EQ(frame.width, 1280);
}

TEST_F(play_from_the_form, every_choice_is_restored_when_the_form_opens_again) {
    open_form();
    const art a = fill_form();
    clear_reskin_slots();
    open_form();
    // These are the five picture widgets; the folder and the colours are checked on their own
    // below.
    for (const char* id :
         {"game_reskin1", "game_reskin6", "game_reskin7", "game_reskin8", "game_reskin11"}) {
        EXPECT_TRUE(image_input_of(id).shows_picture()) << id;
        EXPECT_EQ(shown_message(image_input_of(id).error_msg), "<hidden>") << id;
    }
    EXPECT_EQ(folder_input_of("game_reskin10").thumbnail_count(), 12u);
    for (const auto& [id, text] : colours()) {
        EXPECT_TRUE(color_picker_of(id).shows_swatch()) << id;
        EXPECT_EQ(color_picker_of(id).HexInput->get_text(), text);
    }
    EXPECT_FALSE(engine::is_empty(RunTimeReskinData::BackgroundSprite));
    EXPECT_FALSE(engine::is_empty(RunTimeReskinData::CardBackStamp));
    ASSERT_TRUE(RunTimeReskinData::Cards.has_value());
    EXPECT_EQ(RunTimeReskinData::Cards->size(), 12u);
    EXPECT_TRUE(RunTimeReskinData::Level20BackCardColor.has_value);
    EXPECT_EQ(*form().folderPathes.begin()->second.from, a.cards.string());
    // Everything holds a value again: the export goes as far as its dialog.
    dialogs->queue_cancel();
    // A cancelled dialog counts as success, not as an error, so a true result shows that no value
    // was missing.
    const auto exported = form().tryExport();
    EXPECT_TRUE(exported) << exported.error();
}

}  // namespace
