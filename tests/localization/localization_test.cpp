/*
 * Checks which language, strings and font the localization service gives for a code, a locale
 * environment or an override, and what it keeps between requests. Tests that pass a code build
 * their own service; those on the environment go through the shared instance, which holds its
 * first language until it is cleared. All of this rests on process-wide state, so the fixture
 * saves or resets it around each test. Font tests add a temporary data path whose files they copy
 * in or remove, to tell a fresh load from a reused one.
 */
#include "localization/localization.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <string>

#include "engine/core/log.hpp"
#include "engine/platform/app_services.hpp"
#include "engine/render/resources.hpp"

namespace {

namespace fs = std::filesystem;
using strings = localization::localized_strings_enum;

// Keeps the locale environment, the language override, the data path and the instance as a
// test found them.
class localization_env : public testing::Test {
  protected:
    void SetUp() override {
        // The variables are removed as well as saved, so the locale of the machine running the
        // tests cannot choose the language.
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = std::getenv(name);
            // The value is copied before the variable is removed, since the pointer from getenv
            // may not outlive that. An unset variable is kept as nullopt, apart from one set to
            // empty text.
            _saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
            unsetenv(name);
        }
        _saved_data_path = engine::resources::data_path();
        engine::set_language_override("");
        // Drops an instance made earlier, so that the first call in the test builds one from the
        // environment set there.
        localization::clear_instance();
        engine::set_log_to_stderr(false);
    }
    void TearDown() override {
        for (const auto& [name, value] : _saved) {
            if (value) {
                // The last argument allows overwriting, which is needed when the test has set the
                // variable itself.
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                // Without this, a LANG set by a test would stay behind on a machine that had none.
                unsetenv(name.c_str());
            }
        }
        engine::set_language_override("");
        localization::clear_instance();
        engine::resources::set_data_path(_saved_data_path);
        // Drops what was loaded under the test's data path, so that later tests load from the
        // restored one.
        engine::resources::clear_cache();
        engine::set_log_to_stderr(true);
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> _saved;
    fs::path _saved_data_path;
};

// A data path of its own in the temporary folder, removed at the end.
class temp_data_path {
  public:
    temp_data_path() {
        std::random_device seed;
        // The random number keeps test processes running at the same time out of each other's
        // folder.
        _root = fs::temp_directory_path() / ("l10n_test_" + std::to_string(seed()));
        fs::create_directories(_root / "Resources" / "Fonts");
        engine::resources::set_data_path(_root);
        // Otherwise a font loaded earlier from another data path could hide that this folder has
        // no such file.
        engine::resources::clear_cache();
    }
    // Runs at the end of the test body, before TearDown puts the former data path back.
    ~temp_data_path() { fs::remove_all(_root); }
    // Takes the bare font name: "Oswald-SemiBold" gives Resources/Fonts/Oswald-SemiBold.ttf under
    // the root, the file the service calls "Fonts/Oswald-SemiBold".
    fs::path font_file(const std::string& name) const {
        return _root / "Resources" / "Fonts" / (name + ".ttf");
    }
    // Throws, and so fails the test, if the source is missing or the font has been copied already.
    void copy_font(const std::string& name) const {
        fs::copy_file(fs::path(MEMORY_SOURCE_ASSETS) / "Resources" / "Fonts" / (name + ".ttf"),
                      font_file(name));
    }

  private:
    fs::path _root;
};

struct language_case {
    const char* code;
    system_language language;
    // Null skips the comparison with a fixed text; the value is then only compared with the
    // table's own member.
    const char* rate_pls;
    const char* font;
};

TEST_F(localization_env, chooses_arabic_russian_or_else_english_with_its_font) {
    engine::resources::set_data_path(MEMORY_SOURCE_ASSETS);
    const language_case cases[] = {
        {"en", system_language::english, "For More Games", "Fonts/impactreg"},
        {"fr", system_language::english, "For More Games", "Fonts/impactreg"},
        {"", system_language::english, "For More Games", "Fonts/impactreg"},
        {"ru", system_language::russian, "оцените нас", "Fonts/Oswald-SemiBold"},
        {"ar", system_language::arabic, nullptr, "Fonts/Lalezar-Regular-ar"},
    };
    for (const language_case& c : cases) {
        localization service(c.code);
        EXPECT_EQ(service.current_language(), c.language) << c.code;
        if (c.rate_pls != nullptr) {
            EXPECT_EQ(service.GetString(strings::RATE_PLS), c.rate_pls) << c.code;
        }
        // The enum value and the member have different names for the same text, so this pairing is
        // checked for each language.
        EXPECT_EQ(service.GetString(strings::RATE_PLS), service.Localized().RETE_US()) << c.code;
        EXPECT_EQ(service.GetFont(), c.font) << c.code;
    }
}

TEST_F(localization_env, instance_reads_the_locale_environment_once) {
    setenv("LANG", "ru_RU.UTF-8", 1);
    EXPECT_EQ(localization::Instance().current_language(), system_language::russian);
    EXPECT_EQ(localization::Instance().GetString(strings::GAME_YOU_WON), "Вау");
    // A change of the device language waits for the next process.
    setenv("LANG", "ar_EG.UTF-8", 1);
    EXPECT_EQ(localization::Instance().current_language(), system_language::russian);

    // Clearing the instance stands for a new process: only now is LANG read again, and French
    // falls back to English.
    localization::clear_instance();
    setenv("LANG", "fr_FR.UTF-8", 1);
    EXPECT_EQ(localization::Instance().current_language(), system_language::english);
}

TEST_F(localization_env, the_lang_option_overrides_the_environment) {
    setenv("LANG", "ru_RU.UTF-8", 1);
    // Set before the first call of Instance(), because the instance keeps the language it was made
    // with.
    engine::set_language_override("ar");
    EXPECT_EQ(localization::Instance().current_language(), system_language::arabic);
    EXPECT_EQ(localization::Instance().GetString(strings::RATE_US_BTN_BOTTOM), "RATE US");
}

TEST_F(localization_env, each_value_gives_its_member_and_others_give_empty_text) {
    const localization service("en");
    const localized& t = service.Localized();
    // The position in this array is the enum's numeric value, so the order must follow the enum:
    // RETE_US is at index 6.
    const std::string by_value[] = {
        t.START_MEMORY_GAME(), t.START_EAZY(),         t.START_NORMAL(),    t.START_HARD(),
        t.GAME_YOU_WON(),      t.RETE_US_HAVING_FUN(), t.RETE_US(),         t.RATE_NOW(),
        t.RATE_US_NEVER(),     t.RATE_US_LATER(),      t.RATE_US_BTN_TOP(), t.RATE_US_BTN_BOTTOM()};
    for (int value = 0; value < 12; ++value) {
        EXPECT_EQ(service.GetString(static_cast<strings>(value)), by_value[value]) << value;
    }
    // 12 is the first value past the last text. The negative values would slip through a check of
    // the upper bound alone.
    for (int value : {12, 13, 100, -1, INT32_MIN}) {
        EXPECT_EQ(service.GetString(static_cast<strings>(value)), "") << value;
    }
}

TEST_F(localization_env, a_missing_font_gives_none_and_is_tried_again_on_the_next_request) {
    temp_data_path data;
    localization service("ru");
    engine::log_capture log;
    EXPECT_EQ(service.GetFont(), "");
    // Exactly one error: the failed load is reported, and reported once.
    EXPECT_EQ(log.errors().size(), 1u);

    data.copy_font("Oswald-SemiBold");
    // The same service object now finds the font, so the earlier failure was not remembered.
    EXPECT_EQ(service.GetFont(), "Fonts/Oswald-SemiBold");
}

TEST_F(localization_env, a_font_is_loaded_once_and_then_reused) {
    temp_data_path data;
    data.copy_font("Lalezar-Regular-ar");
    localization service("ar");
    // The rest proves reuse only if this first load succeeded, hence the assertion that stops the
    // test.
    ASSERT_EQ(service.GetFont(), "Fonts/Lalezar-Regular-ar");

    // With the file gone and the loader's cache empty, only a reload could fail.
    fs::remove(data.font_file("Lalezar-Regular-ar"));
    // Both steps are needed: with either the file or the cached font left, a second load could
    // succeed unnoticed.
    engine::resources::clear_cache();
    engine::log_capture log;
    EXPECT_EQ(service.GetFont(), "Fonts/Lalezar-Regular-ar");
    EXPECT_TRUE(log.errors().empty());
}

}  // namespace

TEST_F(localization_env, every_row_of_the_language_table_selects_its_own_string_table_and_font) {
    engine::resources::set_data_path(MEMORY_SOURCE_ASSETS);
    std::set<std::string> codes;
    std::set<system_language> selected;
    std::set<std::string> titles;
    for (const language_row& row : languages) {
        const std::string code(row.code);
        // insert() reports false in its second member when the value is already in the set, which
        // is how duplicate codes, languages and titles are caught.
        EXPECT_TRUE(codes.insert(code).second) << code << " is in two rows";
        localization service(row.code);
        EXPECT_EQ(service.current_language(), row.language) << code;
        EXPECT_TRUE(selected.insert(service.current_language()).second)
            << code << " selects another row's language";
        // A row that made another row's table would show that row's title.
        const std::string title = service.GetString(strings::START_MEMORY_GAME);
        // The set would accept one empty title as unique, so emptiness has its own check.
        EXPECT_FALSE(title.empty()) << code;
        EXPECT_TRUE(titles.insert(title).second) << code << " shows another row's title";
        EXPECT_EQ(service.GetFont(), "Fonts/" + std::string(row.font)) << code;
    }
    // Any other code plays in the first row's language.
    EXPECT_EQ(localization("xx").current_language(), languages.front().language);
}
