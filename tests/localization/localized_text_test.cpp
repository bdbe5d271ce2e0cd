/*
 * Checks the component that fills a text with the string and font of the current language. The
 * usual test picks a language, builds a caption in an empty headless scene, steps one frame so
 * that the component starts, and reads the text next to it. The language has to be chosen before
 * that step, because the string and font are taken at start and not refreshed. The fixture
 * restores the shared language, data path and log settings afterwards.
 */
#include "localization/localized_text.hpp"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/platform/app_services.hpp"
#include "engine/render/resources.hpp"
#include "engine/testing/harness.hpp"
#include "engine/ui/text.hpp"
#include "localization/ar_localized.hpp"

namespace {

using strings = localization::localized_strings_enum;

// The constructor of this global object runs before the tests do, so the scene name is already
// registered when SetUp loads it.
const struct register_scenes {
    register_scenes() {
        engine::register_scene("localized_text_empty", [](engine::world&, engine::object&) {});
    }
} registered;

// A headless world in a chosen language, with the repository's fonts.
class localized_text_scene : public testing::Test {
  protected:
    void SetUp() override {
        _saved = engine::resources::data_path();
        engine::resources::set_data_path(MEMORY_SOURCE_ASSETS);
        engine::set_log_to_stderr(false);
        // A failed load ends SetUp with a fatal failure, and the test body is then not run.
        ASSERT_TRUE(h.load("localized_text_empty"));
    }
    void TearDown() override {
        engine::set_language_override("");
        // Clearing the override is not enough, as a living instance would carry its language into
        // the next test.
        localization::clear_instance();
        engine::resources::set_data_path(_saved);
        engine::set_log_to_stderr(true);
    }
    // The instance keeps the language it was built with, so it is dropped for the next use to read
    // the new override.
    void use_language(const char* code) {
        engine::set_language_override(code);
        localization::clear_instance();
    }

    // A caption with a text (scene font and content) and, if asked, a localized_text.
    engine::object& caption(strings value, bool with_text = true) {
        return h.get_world().instantiate(
            [&](engine::object& parent) -> engine::object& {
                auto& o = parent.add_child("caption");
                if (with_text) {
                    o.add_component<engine::ui_rect>(engine::vec2{400.0f, 100.0f});
                    // Text and font differ from those of every language, so finding them later
                    // proves that the component did not write them.
                    o.add_component<engine::text>("scene text", "Fonts/scene_font", 40.0f);
                }
                // The value is set inside the builder, before the first step starts the component
                // and makes it read the value.
                o.add_component<localized_text>().stringType = value;
                return o;
            },
            h.get_world().scene_root());
    }

    engine::testing::harness h;

  private:
    std::filesystem::path _saved;
};

TEST_F(localized_text_scene, fills_its_text_with_the_string_and_font_of_the_language_at_start) {
    use_language("ar");
    auto& o = caption(strings::GAME_YOU_WON);
    h.step();
    const auto* t = o.get_component<engine::text>();
    // Compared with the table itself, because the Arabic text is stored in its shaped form and is
    // hard to read as a literal.
    EXPECT_EQ(t->get_text(), ar_localized{}.GAME_YOU_WON());
    EXPECT_EQ(t->font_path(), "Fonts/Lalezar-Regular-ar");
}

TEST_F(localized_text_scene, shows_rate_pls_as_the_tables_rete_us) {
    use_language("ru");
    auto& o = caption(strings::RATE_PLS);
    h.step();
    EXPECT_EQ(o.get_component<engine::text>()->get_text(), "оцените нас");
    EXPECT_EQ(o.get_component<engine::text>()->font_path(), "Fonts/Oswald-SemiBold");
}

TEST_F(localized_text_scene, fills_the_text_once_and_leaves_later_changes_alone) {
    use_language("fr");
    auto& o = caption(strings::START_HARD);
    h.step();
    auto* t = o.get_component<engine::text>();
    EXPECT_EQ(t->get_text(), "Hard");
    EXPECT_EQ(t->font_path(), "Fonts/impactreg");
    // If the component wrote its string every frame, the three steps below would bring "Hard"
    // back.
    t->set_text("changed");
    h.step(3);
    EXPECT_EQ(t->get_text(), "changed");
}

TEST_F(localized_text_scene, a_value_past_the_table_shows_an_empty_text) {
    use_language("en");
    // The strings take the values 0 to 11, so 12 is the first without one. The empty result must
    // still replace "scene text".
    auto& o = caption(static_cast<strings>(12));
    h.step();
    EXPECT_EQ(o.get_component<engine::text>()->get_text(), "");
}

TEST_F(localized_text_scene, without_a_text_it_logs_cant_find_text_at_start_and_validation) {
    use_language("en");
    // The log is compared as a whole, so anything logged while loading has to go first.
    h.log().clear();
    auto& o = caption(strings::START_EAZY, /*with_text=*/false);
    h.step();
    EXPECT_EQ(h.log().errors(), std::vector<std::string>{"cant find Text"});
    // Emptied again so that the second comparison sees only the message from validate, not the one
    // from start.
    h.log().clear();
    EXPECT_FALSE(o.get_component<localized_text>()->validate());
    EXPECT_EQ(h.log().errors(), std::vector<std::string>{"cant find Text"});
}

TEST_F(localized_text_scene, validation_of_a_text_with_its_text_logs_nothing) {
    // No step is taken here: validation has to work on a caption that has not started yet.
    auto& o = caption(strings::START_EAZY);
    h.log().clear();
    EXPECT_TRUE(o.get_component<localized_text>()->validate());
    EXPECT_TRUE(h.log().errors().empty());
}

TEST_F(localized_text_scene, a_missing_font_keeps_the_scene_font_and_still_sets_the_string) {
    use_language("en");
    engine::resources::set_data_path(std::filesystem::temp_directory_path() / "no_such_data_path");
    // A font loaded by an earlier test could otherwise still be served from the cache despite the
    // missing folder.
    engine::resources::clear_cache();
    auto& o = caption(strings::START_NORMAL);
    h.step();
    const auto* t = o.get_component<engine::text>();
    EXPECT_EQ(t->get_text(), "Normal");
    // String and font are applied separately, so a failed font load costs only the font.
    EXPECT_EQ(t->font_path(), "Fonts/scene_font");
}

}  // namespace
