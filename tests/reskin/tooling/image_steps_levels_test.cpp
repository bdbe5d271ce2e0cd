// The image steps reach every level of the levels' table through the menu, by the button the
// level's row names, so a level added to the table gets its store screenshots.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "frontend/levels.hpp"
#include "reskin/store/image_steps.hpp"

TEST(image_steps_levels, every_level_is_opened_by_its_rows_button_and_shot_for_the_store) {
    const std::vector<std::string> store_scenes =
        Core::ImageSteps::scenesOf({}, Core::ImageSteps::STORE_LIST);
    for (const level_row& level : levels) {
        EXPECT_EQ(Core::ImageSteps::menuButtonOf(level.scene),
                  "main_canvas/" + std::string(level.button.name));
        EXPECT_NE(std::find(store_scenes.begin(), store_scenes.end(), level.scene),
                  store_scenes.end())
            << level.scene;
    }
    EXPECT_EQ(store_scenes.front(), "start_scene");
    EXPECT_EQ(store_scenes.size(), levels.size() + 1);
}
