/*
 * Drives the folder widget, which turns a folder of pictures into a list of card sprites and a
 * grid of thumbnails. A folder is taken whole or refused whole: the count is checked, then each
 * file has to load and have the exact size. Success fills the Cards slot, the form's export record
 * and the panel, while a refusal leaves them empty and shows a message. Most tests go through the
 * form's game_reskin10 widget; the last one creates the widget directly and receives the sprites
 * through its own callback.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "authoring_fixture.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/ui_element.hpp"

namespace {

using namespace authoring_testing;

// Ends the messages about a single bad file; messages about the folder itself, such as too few
// files, do not carry it.
constexpr const char* suffix = "\nshould be image with size (300X300)";

// Writes card_0.png, card_1.png and so on, and returns the folder so that it can be passed
// straight to choose. The default side of 300 is the size the Cards field asks for.
fs::path card_folder(const fs::path& folder, int count, int side = 300) {
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        write_png(folder / ("card_" + std::to_string(i) + ".png"), side, side, i);
    }
    return folder;
}

using images_folder_input = authoring_test;

TEST_F(images_folder_input, a_folder_with_too_few_files_says_how_many_it_needs) {
    open_form();
    const fs::path folder = card_folder(root / "three", 3);
    choose("game_reskin10", folder);
    MBImagesFolderInput& input = folder_input_of("game_reskin10");
    EXPECT_EQ(shown_message(input.error_msg),
              "folder : " + folder.string() +
                  "\nyou must provide minimum: 10 images,\ninstend, this folder contains only 3 "
                  "files.");
    EXPECT_FALSE(RunTimeReskinData::Cards.has_value());
    EXPECT_EQ(input.thumbnail_count(), 0u);

    // The message of the earlier refusal is replaced, not added to.
    choose("game_reskin10", root / "nowhere");
    EXPECT_EQ(shown_message(input.error_msg),
              "can't find the directory: " + (root / "nowhere").string());
}

// Twelve good pictures are more than the minimum of 10, so the refusal can come only from the one
// bad file and not from the count.
TEST_F(images_folder_input, one_file_that_is_no_picture_refuses_the_whole_folder) {
    open_form();
    const fs::path folder = card_folder(root / "cards", 12);
    const fs::path notes = folder / "notes.txt";
    write_text(notes, "not a picture");
    choose("game_reskin10", folder);
    harness().step();
    MBImagesFolderInput& input = folder_input_of("game_reskin10");
    // The reason follows "is incorrect" directly; the size message further down begins with its
    // own line break, while the load message has none.
    EXPECT_EQ(shown_message(input.error_msg), "image at " + notes.string() +
                                                  " is incorrectcan't load file as image " +
                                                  notes.string() + suffix);
    EXPECT_EQ(input.thumbnail_count(), 0u);
    EXPECT_EQ(widget("game_reskin10").find("panel")->child_count(), 0u);
    EXPECT_FALSE(RunTimeReskinData::Cards.has_value());
    EXPECT_FALSE(form().folderPathes.find(&input)->from.has_value());

    fs::remove(notes);
    // Only the height is off, by one pixel, which shows that the size must match exactly. The
    // twelve cards are still in the folder, so the count is met again.
    write_png(folder / "small.png", 300, 299);
    choose("game_reskin10", folder);
    EXPECT_EQ(shown_message(input.error_msg), "image at " + (folder / "small.png").string() +
                                                  " is incorrect\nfix image, given height: 299" +
                                                  suffix);
}

TEST_F(images_folder_input, sixteen_pictures_fill_two_rows_of_a_three_row_grid) {
    open_form();
    const fs::path folder = card_folder(root / "sixteen", 16);
    // A folder inside is not looked into and not counted.
    card_folder(folder / "more", 3);
    choose("game_reskin10", folder);
    harness().step();
    MBImagesFolderInput& input = folder_input_of("game_reskin10");
    EXPECT_EQ(shown_message(input.error_msg), "<hidden>");
    ASSERT_TRUE(RunTimeReskinData::Cards.has_value());
    EXPECT_EQ(RunTimeReskinData::Cards->size(), 16u);
    for (const auto& card : *RunTimeReskinData::Cards) {
        EXPECT_EQ(card->size(), (engine::vec2{300.0f, 300.0f}));
    }
    EXPECT_EQ(*form().folderPathes.find(&input)->from, folder.string());

    engine::object& panel = *widget("game_reskin10").find("panel");
    const engine::vec2 box = panel.get_component<engine::ui_rect>()->size;
    // Rows here fit count / 8 + 1: 16 pictures give 3 and 1000 give 126, so a full last row is
    // followed by an empty one. The cell is a square as high as one row.
    const float cell = box.y / 3.0f;
    ASSERT_EQ(panel.child_count(), 16u);
    for (std::size_t i = 0; i < 16; ++i) {
        const engine::object& thumb = *panel.child(i);
        // Eight thumbnails go in a row, placed from the panel's centre with y pointing up. In a
        // panel of 800 by 300 the cell is 100, and thumbnail 9 is in row 1, column 1, at x = 50 -
        // 400 + 100 = -250 and y = 150 - 50 - 100 = 0.
        const std::size_t row_index = i / 8;
        const float row = static_cast<float>(row_index), column = static_cast<float>(i % 8);
        EXPECT_NEAR(thumb.local_position().x, cell / 2 - box.x / 2 + column * cell, 1e-3f) << i;
        EXPECT_NEAR(thumb.local_position().y, box.y / 2 - cell / 2 - row * cell, 1e-3f) << i;
        EXPECT_EQ(thumb.get_component<engine::ui_rect>()->size, (engine::vec2{cell, cell}));
        EXPECT_FALSE(engine::is_empty(thumb.get_component<engine::image>()->get_sprite()));
    }
}

TEST_F(images_folder_input, clear_removes_the_thumbnails_and_the_folder_comes_back_at_start) {
    open_form();
    const fs::path folder = card_folder(root / "cards", 10);
    choose("game_reskin10", folder);
    harness().step();
    ASSERT_EQ(folder_input_of("game_reskin10").thumbnail_count(), 10u);

    // With the slots emptied, the reopened form can get its folder only from the remembered path.
    clear_reskin_slots();
    open_form();
    EXPECT_EQ(folder_input_of("game_reskin10").thumbnail_count(), 10u);
    ASSERT_TRUE(RunTimeReskinData::Cards.has_value());
    EXPECT_EQ(RunTimeReskinData::Cards->size(), 10u);

    press("game_reskin10", "Clear");
    harness().step();
    MBImagesFolderInput& input = folder_input_of("game_reskin10");
    EXPECT_EQ(input.thumbnail_count(), 0u);
    EXPECT_EQ(widget("game_reskin10").find("panel")->child_count(), 0u);
    EXPECT_EQ(shown_message(input.error_msg),
              "Choose folder that contains minimum 10 images,\neach image size is 300X300");
    EXPECT_FALSE(RunTimeReskinData::Cards.has_value());
    EXPECT_EQ(authoring::remembered("imgs_folder_inptgame_reskin10"), "");
    // The single request is from the first choice: neither restoring the folder nor pressing Clear
    // opens a dialog.
    ASSERT_EQ(dialogs->requests().size(), 1u);
    EXPECT_EQ(dialogs->requests()[0].title, "Choose folder");
}

TEST_F(images_folder_input, a_thousand_pictures_are_checked_and_held_as_small_copies) {
    ASSERT_TRUE(harness().load("reskin_scene"));
    engine::world& w = harness().get_world();
    engine::object* copy = w.instantiate("images_folder_input/images_folder_input", w.scene_root());
    ASSERT_NE(copy, nullptr);
    auto& input = *copy->get_component<MBImagesFolderInput>();
    std::optional<std::vector<engine::sprite_ptr>> got;
    // Init is given a size of 16 by 16, so these small files pass where the form's field would
    // refuse them. The callback writes to got by reference, so got must outlive the widget's use
    // of it.
    input.Init("many", "Many", 10, {16.0f, 16.0f},
               [&](std::optional<std::vector<engine::sprite_ptr>> sprites,
                   const std::optional<std::string>&) { got = std::move(sprites); });
    harness().step();
    const fs::path folder = card_folder(root / "thousand", 1000, 16);
    input.processFilePath(folder.string());
    harness().step();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->size(), 1000u);
    EXPECT_EQ(input.thumbnail_count(), 1000u);
    for (const auto& sprite : *got) {
        // The whole picture is read again from its file when it is drawn, not held meanwhile.
        EXPECT_TRUE(sprite->get_texture()->is_reloadable());
    }
    // 126 rows: each thumbnail is a copy about the size of its cell.
    const engine::object& thumb = *copy->find("panel")->child(999);
    const auto& small = thumb.get_component<engine::image>()->get_sprite();
    EXPECT_LE(small->get_texture()->width(), 16);
}

}  // namespace
