// The caption band of a store screenshot: drawn in each language's font, placed by its script.

#include "localization/caption_band.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "engine/render/resources.hpp"

namespace {

// The red share 0.93 × 255 is 237.15, which gives the 237 that the placement test expects in the
// first byte of the band.
constexpr engine::color YELLOW{0.93f, 0.88f, 0.13f, 1.0f};
constexpr int WIDTH = 1080;
constexpr int HEIGHT = 288;

// Points the data path at the source assets for the length of a test, so that the fonts named by
// the language can be found, and then puts the old path back.
class caption_band : public testing::Test {
  protected:
    void SetUp() override {
        _saved = engine::resources::data_path();
        engine::resources::set_data_path(MEMORY_SOURCE_ASSETS);
    }
    void TearDown() override { engine::resources::set_data_path(_saved); }

    /// The band of `caption` in the language of `code`, as the game's script draws it.
    std::optional<engine::picture> draw(const char* code, std::string_view caption,
                                        caption_band_layout& layout, std::string& error) {
        // Language and font both come from the same object, so a band is never drawn with one
        // language's rules and another's font. An unknown code would fall back to English.
        localization language(code);
        caption_band_request request;
        request.caption = caption;
        request.language = language.current_language();
        request.font_path = language.GetFont();
        request.width = WIDTH;
        request.height = HEIGHT;
        request.background = YELLOW;
        return draw_caption_band(request, error, &layout);
    }

  private:
    std::filesystem::path _saved;
};

/// Where the ink of a band is: how many pixels differ from its corner's, the mean column of
/// them, and the columns and rows they span.
struct ink {
    // The starting values describe an empty ink: left 1080 lies past right -1, and top 288 past
    // bottom -1. The first ink pixel replaces all four. A band without ink keeps them, and they
    // would satisfy the margin checks, so only the count tells that nothing was drawn.
    long count = 0;
    double centre_x = 0.0;
    int left = WIDTH;
    int right = -1;
    int top = HEIGHT;
    int bottom = -1;
};

// Takes the top left pixel as the background, so a band whose corner held ink would be measured
// wrongly. The band must have at least one pixel.
ink ink_of(const engine::picture& band) {
    ink found;
    double sum_x = 0.0;
    for (int y = 0; y < band.height; ++y) {
        for (int x = 0; x < band.width; ++x) {
            // Four bytes per pixel, row after row: in a band 1080 wide, column 2 of row 1 starts
            // at byte (1 × 1080 + 2) × 4 = 4328.
            const unsigned char* px =
                &band.rgba[(static_cast<std::size_t>(y) * band.width + x) * 4];
            // A difference in one colour channel is enough, so the softened edges of glyphs count
            // as ink too. Alpha is not compared.
            if (px[0] == band.rgba[0] && px[1] == band.rgba[1] && px[2] == band.rgba[2]) {
                continue;
            }
            ++found.count;
            sum_x += x;
            found.left = std::min(found.left, x);
            found.right = std::max(found.right, x);
            found.top = std::min(found.top, y);
            found.bottom = std::max(found.bottom, y);
        }
    }
    // The division is skipped for a band without ink, whose centre stays 0.
    found.centre_x = found.count > 0 ? sum_x / found.count : 0.0;
    return found;
}

struct placement_case {
    const char* language;
    const char* caption;
    // For a width of 1080, the shares 0.48 and 0.52 allow a mean column from 518.4 to 561.6, and
    // the Arabic range 0.65 to 0.94 one from 702 to 1015.2.
    double least_centre;  // the ink's mean column, as a share of the width
    double most_centre;
};

// GoogleTest finds this overload by its name and argument type and prints the case with it;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const placement_case& c, std::ostream* out) {
    *out << c.language << " \"" << c.caption << "\"";
}

class caption_band_placement : public caption_band,
                               public testing::WithParamInterface<placement_case> {};

TEST_P(caption_band_placement, the_text_sits_where_its_script_reads_from) {
    const placement_case& c = GetParam();
    caption_band_layout layout;
    std::string error;
    const auto band = draw(c.language, c.caption, layout, error);
    // Stops the test here on failure, because the lines below dereference the band.
    ASSERT_TRUE(band.has_value()) << error;
    ASSERT_EQ(band->width, WIDTH);
    ASSERT_EQ(band->height, HEIGHT);
    // The band is opaque and of its colour where there is no text.
    EXPECT_EQ(band->rgba[0], 237);
    EXPECT_EQ(band->rgba[3], 255);
    const ink found = ink_of(*band);
    EXPECT_GT(found.count, 2000) << "the caption is drawn";
    EXPECT_GE(found.centre_x / WIDTH, c.least_centre);
    EXPECT_LE(found.centre_x / WIDTH, c.most_centre);
    // Nothing is drawn in the margins, so no glyph is cut at the band's edges.
    EXPECT_GT(found.left, WIDTH * 0.05);
    // The limits are columns 54 and 1026, so the ink has to stay strictly between them.
    EXPECT_LT(found.right, WIDTH * 0.95);
    EXPECT_GT(found.top, 0);
    EXPECT_LT(found.bottom, HEIGHT - 1);
}

INSTANTIATE_TEST_SUITE_P(
    localization, caption_band_placement,
    testing::Values(placement_case{"en", "Match the pairs", 0.48, 0.52},
                    placement_case{"ru", "Найди пары", 0.48, 0.52},
                    // Right-aligned: the text ends at the right margin, far from the centre.
                    placement_case{"ar", "طابق الأزواج", 0.65, 0.94}),
    [](const testing::TestParamInfo<placement_case>& info) {
        // The language code becomes the end of the test's name. GoogleTest needs these names to be
        // unique, so a second case for a language needs a longer name here.
        return std::string(info.param.language);
    });

TEST_F(caption_band, a_long_caption_breaks_into_lines_inside_the_margins) {
    for (const char* code : {"en", "ar"}) {
        caption_band_layout one_line;
        caption_band_layout lines;
        std::string error;
        // One short word gives the glyph size to compare with: the long caption must come out
        // smaller as well as broken into lines.
        ASSERT_TRUE(draw(code, "Match", one_line, error).has_value()) << error;
        // The code is turned into a std::string for the comparison because == on two C strings
        // compares their addresses, not their letters.
        const auto band = draw(code,
                               code == std::string("en")
                                   ? "Flip two cards, find every matching pair and beat your "
                                     "best time in three levels"
                                   : "اقلب بطاقتين وابحث عن كل زوج متطابق واهزم أفضل وقت لك في "
                                     "ثلاثة مستويات",
                               lines, error);
        ASSERT_TRUE(band.has_value()) << error;
        EXPECT_GE(lines.lines, 2) << code;
        EXPECT_LT(lines.pixel_size, one_line.pixel_size) << code;
        EXPECT_GE(lines.left, 0);
        EXPECT_LE(lines.left + lines.width, WIDTH);
        const ink found = ink_of(*band);
        EXPECT_GT(found.left, WIDTH * 0.05) << code;
        EXPECT_LT(found.right, WIDTH * 0.95) << code;
        EXPECT_GT(found.top, 0) << code;
        EXPECT_LT(found.bottom, HEIGHT - 1) << code;
    }
}

TEST_F(caption_band, a_character_the_font_lacks_is_named_instead_of_drawn_as_a_box) {
    caption_band_layout layout;
    std::string error;
    // The same Russian words are drawn without trouble in the placement test, so the emoji alone
    // can cause this refusal.
    EXPECT_FALSE(draw("ru", "Найди пары \U0001F600", layout, error).has_value());
    EXPECT_NE(error.find("has no glyph for U+1F600"), std::string::npos) << error;
    EXPECT_FALSE(draw("en", "   ", layout, error).has_value());
}

TEST_F(caption_band, a_caption_too_long_or_without_a_visible_character_is_refused) {
    std::string words_150;  // 150 characters, in words that break onto lines
    // Thirty rounds of the five characters of "pair " land on exactly 150, the longest caption
    // accepted. The blank at the end counts as well.
    while (words_150.size() < 150) {
        words_150 +=
            words_150.size() + 5 <= 150 ? "pair " : std::string(150 - words_150.size(), 'x');
    }
    std::string russian_150;  // 150 characters of two bytes each: characters are counted
    // Each round adds five characters in nine bytes, four letters of two and a space of one. The
    // result has 150 characters but 270 bytes, so a limit counted in bytes would refuse it.
    for (int i = 0; i < 30; ++i) {
        russian_150 += "Пары ";
    }
    struct caption_case {
        const char* language;
        std::string caption;
        // Compared as a whole with the reported error, so a drawn caption must also leave the
        // error empty.
        std::string error;  // empty: drawn
    };
    const std::vector<caption_case> cases = {
        {"en", words_150, ""},
        {"ru", russian_150, ""},
        {"en", words_150 + "s", "a caption has at most 150 characters, not 151"},
        {"ru", russian_150 + "П", "a caption has at most 150 characters, not 151"},
        {"en", std::string(100000, 'a'), "a caption has at most 150 characters, not 100000"},
        {"en", "", "the caption has no visible character"},
        {"en", "   ", "the caption has no visible character"},
        {"en", "\u00A0", "the caption has no visible character"},
        {"ru", "\u00A0 \u00A0\u00A0", "the caption has no visible character"},
        {"ar", "\u00A0", "the caption has no visible character"},
        // Blanks the fonts have no glyph for are still blanks, not a missing glyph.
        {"en", "\u200B", "the caption has no visible character"},
        {"ru", "\u3000\uFEFF", "the caption has no visible character"},
        {"ar", "\u2800\u2009", "the caption has no visible character"},
    };
    for (const caption_case& c : cases) {
        // Names the case in every failure below; the cut to 40 bytes keeps the caption of 100000
        // letters out of the output.
        SCOPED_TRACE(std::string(c.language) + " " + c.caption.substr(0, 40));
        caption_band_layout layout;
        // Made anew for each case, so that a message left by an earlier refusal cannot match.
        std::string error;
        const auto band = draw(c.language, c.caption, layout, error);
        EXPECT_EQ(band.has_value(), c.error.empty()) << error;
        EXPECT_EQ(error, c.error);
        if (band) {
            EXPECT_GT(ink_of(*band).count, 0);
        }
    }
}

TEST(caption_band_ink, the_ink_is_dark_on_light_colours_and_white_on_dark_ones) {
    struct ink_case {
        engine::color background;
        bool dark;
    };
    // The last colour is the hard one: its red is 0.69 and its three channels average 0.51, both
    // above one half, yet it needs white ink. Judging by red or by a plain average would fail
    // here. The first element names its type because the element type of the list is deduced from
    // it.
    for (const ink_case& c : {ink_case{YELLOW, true},
                              {{1.0f, 0.97f, 0.9f, 1.0f}, true},
                              {{0.1f, 0.1f, 0.23f, 1.0f}, false},
                              {{0.69f, 0.05f, 0.79f, 1.0f}, false}}) {
        EXPECT_EQ(caption_ink_on(c.background).r < 0.5f, c.dark) << c.background.r;
    }
}

}  // namespace
