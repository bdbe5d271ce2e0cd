#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "engine/render/font.hpp"
#include "engine/render/resources.hpp"
#include "engine/text/utf8.hpp"
#include "localization/localization.hpp"

namespace {

using strings = localization::localized_strings_enum;

// Every text a language can show: the twelve strings and scores that use every digit and sign.
std::vector<std::string> every_text(const localization& service) {
    std::vector<std::string> texts;
    // The bound is the number of strings in the enum; a string added there is only covered once
    // this grows with it.
    for (int value = 0; value < 12; ++value) {
        texts.push_back(service.GetString(static_cast<strings>(value)));
    }
    // The first score holds all ten digits and the minus sign. INT32_MIN is the one value whose
    // positive counterpart does not fit in 32 bits.
    for (int score : {-1234567890, 0, INT32_MAX, INT32_MIN}) {
        texts.push_back(service.Localized().GAME_SCORE_WITH_NO(score));
    }
    return texts;
}

class font_coverage : public testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        // The data path is shared by the whole process, so it is put back for later tests.
        _saved = engine::resources::data_path();
        engine::resources::set_data_path(MEMORY_SOURCE_ASSETS);
    }
    void TearDown() override { engine::resources::set_data_path(_saved); }

  private:
    std::filesystem::path _saved;
};

TEST_P(font_coverage, the_languages_font_draws_every_character_of_every_text) {
    localization service(GetParam());
    const std::string path = service.GetFont();
    ASSERT_FALSE(path.empty());
    const auto face = engine::resources::load_font(path, 32);
    ASSERT_TRUE(face);
    for (const std::string& text : every_text(service)) {
        for (char32_t cp : engine::from_utf8(text)) {
            // A line break is layout, not a glyph, so the font need not provide it.
            if (cp == U'\n') {
                continue;
            }
            EXPECT_TRUE(face->provides(cp)) << path << " lacks U+" << std::hex << std::uppercase
                                            << static_cast<int>(cp) << " of \"" << text << "\"";
        }
    }
}

// Every language of the table, so that a row added there is checked for its glyphs here.
INSTANTIATE_TEST_SUITE_P(localization, font_coverage, testing::ValuesIn(language_codes()));

// The digits and the two punctuation marks excluded below belong to the base block but have no
// joined forms, so they may stay.
TEST(font_coverage, arabic_texts_hold_no_unjoined_letter) {
    const localization service("ar");
    for (const std::string& text : every_text(service)) {
        for (char32_t cp : engine::from_utf8(text)) {
            // Letters and marks of the base block must all have become presentation forms.
            const bool base_arabic = cp >= 0x0600 && cp <= 0x06FF &&
                                     !(cp >= 0x0660 && cp <= 0x0669) && cp != 0x061F &&
                                     cp != 0x060C;
            EXPECT_FALSE(base_arabic) << std::hex << static_cast<int>(cp) << " in " << text;
        }
    }
}

}  // namespace
