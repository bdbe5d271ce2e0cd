// The console's image steps: which pictures the scene lists ask for, and the dumps they read.

#include "reskin/store/image_steps.hpp"

#include "reskin/build/console_config.hpp"
#include "reskin/build/console_script_pathes.hpp"
#include "tests/reskin/tooling/tooling_fixture.hpp"

namespace tooling_testing {
namespace {

// Shared set-up for the plan tests: a project folder and a saved configuration whose current
// reskin is "zoo". The dump, script and drawing tests below work on plain values and use TEST
// without this fixture.
class image_steps : public tooling_test {
  protected:
    // The base fixture is set up before `project` and `root` are used.
    void SetUp() override {
        tooling_test::SetUp();
        fs::create_directories(project / "Vorn" / "Reskin");
        config.current_reskin = (root / "reskins" / "zoo").string();
        // The output folders follow the current reskin of the configuration file.
        Core::ConsoleConfig::SaveConfiguration(config);
    }

    // Gives the shots' files relative to the output folder of "zoo", in plan order, so that
    // expected names do not depend on where the test's folder lies. The checks of front() and of
    // the first six names rely on that order being kept.
    std::vector<std::string> files(const std::vector<Core::ImageShot>& shots) const {
        std::vector<std::string> names;
        for (const Core::ImageShot& shot : shots) {
            names.push_back(fs::relative(shot.file, project / "output" / "zoo").string());
        }
        return names;
    }

    // plan() takes this object as its argument, so a test may change a scene list in memory
    // without saving. The current reskin is different: a change to it has to be saved as well.
    Core::ConsoleConfig::Configuration config;
};

TEST_F(image_steps, empty_lists_take_the_defaults_in_three_languages) {
    const auto shots = Core::ImageSteps::plan(config);
    // ASSERT, not EXPECT: the lines after it dereference the optional.
    ASSERT_TRUE(shots.has_value());
    // Feature 3, store screenshots 4 scenes x 3 languages x 2 sizes, splash 6, icon 3.
    ASSERT_EQ(shots->size(), 3u + 24u + 6u + 3u);
    const std::vector<std::string> names = files(*shots);
    // The feature image is planned before the other lists, and English before the other languages.
    EXPECT_EQ(names.front(), "feature_image/start_scene_en_1024x500.png");
    for (const char* expected :
         {"cp_image/20_cards_ar_1920x1080.png", "cp_image/6_cards_ru_1080x1920.png",
          "cp_image/start_scene_en_1080x1920.png", "splashscreen/start_scene_ar_1920x1080.png",
          "icons/GameIcon_ru_512x512.png"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    }
    for (const Core::ImageShot& shot : *shots) {
        // The flag follows the list and not the scene, so the store shot of start_scene carries it
        // too although the menu has no cards. drawingOf settles that case, as the drawings test
        // below shows.
        EXPECT_EQ(shot.turn_a_pair, shot.list == "scenes_for_cp_image") << shot.file;
        // plan() has an effect on the disk: the folder of a shot exists as soon as the plan is
        // returned.
        EXPECT_TRUE(fs::is_directory(shot.file.parent_path())) << shot.file;
    }
}

TEST_F(image_steps, a_configured_list_replaces_its_default_alone) {
    // Two scenes in three languages at one size make 2 x 3 x 1 = 6 feature images instead of the
    // default 3.
    config.scenes_for_feature = {"12_cards", "20_cards"};
    config.scenes_for_icon = {"GameIcon"};
    const auto shots = Core::ImageSteps::plan(config);
    ASSERT_TRUE(shots.has_value());
    const std::vector<std::string> names = files(*shots);
    // Fixes the nesting of the plan: the scene is the outer loop and the language the inner one,
    // in the order en, ru, ar.
    EXPECT_EQ(
        std::vector<std::string>(names.begin(), names.begin() + 6),
        (std::vector<std::string>{
            "feature_image/12_cards_en_1024x500.png", "feature_image/12_cards_ru_1024x500.png",
            "feature_image/12_cards_ar_1024x500.png", "feature_image/20_cards_en_1024x500.png",
            "feature_image/20_cards_ru_1024x500.png", "feature_image/20_cards_ar_1024x500.png"}));
    // The store and splash lists were left empty and keep their default 24 and 6. The icon list
    // names one scene, which gives 3 shots, one a language.
    EXPECT_EQ(shots->size(), 6u + 24u + 6u + 3u);
}

TEST_F(image_steps, a_scene_name_that_could_leave_its_folder_is_refused_before_anything) {
    // The names fail in different ways: a step up, a subfolder, nothing at all, a space, and a
    // line break. A scene name is also written into scripts that hold one command a line, where
    // "x\nquit" would become a second command.
    for (const char* name : {"../escape", "a/b", "", "two words", "x\nquit"}) {
        config.scenes_for_splash_screen = {name};
        EXPECT_FALSE(Core::ImageSteps::plan(config).has_value()) << name;
    }
    // The errors of the five passes add up, one for a refused name, so errors()[0] belongs to
    // "../escape". The message also names the list that holds the bad scene.
    EXPECT_EQ(errors().size(), 5u);
    EXPECT_NE(errors()[0].find("scenes_for_splash_screen: the scene name \"../escape\""),
              std::string::npos)
        << errors()[0];
}

TEST_F(image_steps, no_current_reskin_gives_no_plan) {
    config.current_reskin.clear();
    // Without this save the configuration file would still name "zoo", and the output folders
    // follow the file.
    Core::ConsoleConfig::SaveConfiguration(config);
    EXPECT_FALSE(Core::ImageSteps::plan(config).has_value());
    EXPECT_FALSE(errors().empty());
}

// A dump as the game prints it, cut to the parts the steps read.
constexpr const char* DEALT = R"({"scene":"6_cards","objects":[
 {"path":"main_cards/card_0/card_ui","active":true,"takes_presses":true,"card":{"tag":0,"side":"Back","angle":0.0}},
 {"path":"main_cards/card_1/card_ui","active":true,"takes_presses":true,"card":{"tag":4,"side":"Back","angle":0.0}},
 {"path":"main_cards/card_2/card_ui","active":false,"takes_presses":true,"card":{"tag":4,"side":"Back","angle":0.0}},
 {"path":"main_cards/card_3/card_ui","active":true,"takes_presses":true,"card":{"tag":0,"side":"Back","angle":0.0}},
 {"path":"main_cards/card_4/card_ui","active":true,"takes_presses":true,"card":{"tag":4,"side":"Back","angle":0.0}}]})";

// In DEALT tag 0 is on cards 0 and 3, and tag 4 on cards 1, 2 and 4, of which card 2 is inactive.
// Both tags have two active cards, so the order in the dump decides, and tag 0 comes first.
TEST(image_steps_dump, the_pair_is_the_first_tag_with_two_active_face_down_cards) {
    const auto pair = Core::ImageSteps::pickPair(DEALT);
    ASSERT_TRUE(pair.has_value());
    EXPECT_EQ(pair->first, "main_cards/card_0/card_ui");
    EXPECT_EQ(pair->second, "main_cards/card_3/card_ui");
}

// Covers objects without a card, text that is not JSON, an "active" of the wrong type and a top
// level that is no object. These give an empty result, not an exception.
TEST(image_steps_dump, a_scene_without_a_pair_or_a_bad_dump_gives_none) {
    for (const char* dump :
         {R"({"scene":"start_scene","objects":[{"path":"main_canvas/easy","active":true}]})",
          "not json", R"({"objects":[{"path":"x","active":"yes","card":{"tag":1}}]})", "[]"}) {
        EXPECT_FALSE(Core::ImageSteps::pickPair(dump).has_value()) << dump;
    }
}

TEST(image_steps_dump, faces_up_counts_cards_resting_on_their_face) {
    EXPECT_EQ(Core::ImageSteps::facesUp(DEALT), 0);
    const std::string turning = R"({"objects":[
 {"path":"a","active":true,"takes_presses":true,"card":{"tag":0,"side":"Front","angle":180.0}},
 {"path":"b","active":true,"takes_presses":true,"card":{"tag":0,"side":"Front","angle":120.0}},
 {"path":"c","active":true,"takes_presses":true,"card":{"tag":1,"side":"Front","angle":180.0}}]})";
    // Cards a and c rest at 180 degrees and count. Card b already reports "Front" but is at 120,
    // still turning, so the answer is 2 and not 3.
    EXPECT_EQ(Core::ImageSteps::facesUp(turning), 2);
    // -1 keeps an unreadable dump apart from a readable one with no card face up, which gives 0.
    EXPECT_EQ(Core::ImageSteps::facesUp("{"), -1);
}

TEST(image_steps_scripts, a_level_is_opened_from_its_menu_button) {
    EXPECT_EQ(Core::ImageSteps::menuButtonOf("6_cards"), "main_canvas/easy");
    EXPECT_EQ(Core::ImageSteps::menuButtonOf("20_cards"), "main_canvas/hard");
    // The start scene is the menu itself, so no button leads to it.
    EXPECT_FALSE(Core::ImageSteps::menuButtonOf("start_scene").has_value());
    // The order matters: the level is opened before its cards are clicked, and the dump comes
    // after the screenshot, so it describes the scene as it was just shot.
    EXPECT_EQ(Core::ImageSteps::pairScript("shot.png", "main_canvas/normal", {"a/#0", "a/#3"}),
              "wait 1\nclick main_canvas/normal\nwait 2\nclick a/#0\nclick a/#3\nwait 0.45\n"
              "screenshot shot.png\ndump\n");
    // With no menu button the opening wait and click are left out, and the script starts at the
    // wait before the screenshot.
    EXPECT_EQ(Core::ImageSteps::stillScript("shot.png", std::nullopt),
              "wait 2\nscreenshot shot.png\ndump\n");
}

TEST(image_steps_drawings, a_drawing_is_its_scene_size_language_and_pair) {
    // Builds a shot from the values that the cases vary. The height stays 1080, so two shots
    // differ in size by their width alone, and `file` and `list` keep their defaults.
    const auto shot = [](std::string scene, std::string language, int width, bool pair) {
        Core::ImageShot s;
        s.scene = std::move(scene);
        s.language = std::move(language);
        s.width = width;
        s.height = 1080;
        s.turn_a_pair = pair;
        return s;
    };
    const std::pair<std::string, std::string> turned{"a/#0", "a/#3"};
    using Core::ImageSteps;
    // A splash picture of the menu is its store screenshot: no pair was dealt to turn.
    EXPECT_EQ(ImageSteps::drawingOf(shot("start_scene", "ru", 1920, true), std::nullopt),
              ImageSteps::drawingOf(shot("start_scene", "ru", 1920, false), std::nullopt));
    // A level's store screenshot turns its pair; its splash picture does not.
    EXPECT_NE(ImageSteps::drawingOf(shot("6_cards", "en", 1920, true), turned),
              ImageSteps::drawingOf(shot("6_cards", "en", 1920, false), turned));
    // The icon shows no words: one drawing for every language, in the first.
    EXPECT_EQ(ImageSteps::drawingOf(shot("GameIcon", "ar", 1920, false), std::nullopt).language,
              "en");
    // These three differ from the Russian 1920-wide menu in one value each: language, width,
    // scene. If drawingOf dropped one of them from its result, two different pictures would count
    // as the same drawing.
    for (const Core::ImageShot& other :
         {shot("start_scene", "en", 1920, false), shot("start_scene", "ru", 1080, false),
          shot("12_cards", "ru", 1920, false)}) {
        EXPECT_NE(ImageSteps::drawingOf(shot("start_scene", "ru", 1920, false), std::nullopt),
                  ImageSteps::drawingOf(other, std::nullopt))
            << other.scene << " " << other.language << " " << other.width;
    }
}

/// A drawing with no pair turned and no caption.
Core::ImageDrawing plain_drawing(std::string scene, std::string language, int width, int height) {
    // Fields not set here keep the defaults of ImageDrawing, which have to mean no pair and no
    // caption.
    Core::ImageDrawing drawing;
    drawing.scene = std::move(scene);
    drawing.language = std::move(language);
    drawing.width = width;
    drawing.height = height;
    return drawing;
}

// A level is launched in start_scene and reached by its menu button in the script that follows.
// The icon has no such button and is launched in its own scene.
TEST(image_steps_drawings, each_picture_starts_as_a_new_launch_of_its_scene) {
    const Core::ImageDrawing level = plain_drawing("12_cards", "ar", 1080, 1920);
    EXPECT_EQ(Core::ImageSteps::launchScript(level, "prefs-3.sqlite3", 1),
              "size 1080 1920\nlanguage ar\nprefs prefs-3.sqlite3\nseed 1\nscene start_scene\n");
    EXPECT_EQ(Core::ImageSteps::drawScript(level, "draw-3.png"),
              "wait 1\nclick main_canvas/normal\nwait 2\nscreenshot draw-3.png\ndump\n");
    // The same steps as drawScript takes for this level, less the screenshot: the result is a dump
    // of the dealt cards and no picture.
    EXPECT_EQ(Core::ImageSteps::dealScript(Core::ImageSteps::menuButtonOf("12_cards")),
              "wait 1\nclick main_canvas/normal\nwait 2\ndump\n");
    const Core::ImageDrawing icon = plain_drawing("GameIcon", "en", 512, 512);
    EXPECT_EQ(Core::ImageSteps::launchScript(icon, "p", 9),
              "size 512 512\nlanguage en\nprefs p\nseed 9\nscene GameIcon\n");
    // The icon is not taken with `screenshot`: a button in its scene saves it. The `dialog` line
    // with the file name has to come before the click.
    EXPECT_EQ(Core::ImageSteps::drawScript(icon, "draw-0.png"),
              "wait 2\ndialog draw-0.png\nclick icon_canvas/TakeShootBtn\nframes 2\ndump\n");
}

}  // namespace
}  // namespace tooling_testing
