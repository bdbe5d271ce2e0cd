/*
 * Holds numbers laid out from single glyph pictures to what the same font draws for the whole
 * text: size and alpha must agree pixel for pixel. Each parameterised case loads a face and asks
 * for a layout, then either expects a refusal or puts the run together and compares it. A second
 * test feeds in texts that must be refused. Data path and cache are shared state, so the cache is
 * cleared before the path is set and again at the end.
 */
#include <gtest/gtest.h>

#include <cctype>

#include <string>
#include <vector>

#include "engine/render/font.hpp"
#include "engine/render/resources.hpp"

namespace {

struct digit_case {
    const char* font;
    const char* text;
    bool from_glyphs = true;  // false: the face kerns its digits, so the text is drawn whole
};

// Found by googletest through argument-dependent lookup, so a failing case prints its face and
// text instead of raw bytes.
void PrintTo(const digit_case& c, std::ostream* os) {
    *os << c.font << " \"" << c.text << "\"";
}

/// The alpha of a run put together from its glyph pictures, as the text component draws it.
std::vector<unsigned char> composed_alpha(const engine::font::glyph_run& run) {
    // One byte per pixel, row by row; what no glyph covers stays 0.
    std::vector<unsigned char> alpha(static_cast<std::size_t>(run.width) * run.height, 0);
    for (std::size_t i = 0; i < run.count; ++i) {
        const engine::texture& g = *run.glyphs[i];
        for (int y = 0; y < g.height(); ++y) {
            for (int x = 0; x < g.width(); ++x) {
                const int at = run.x[i] + x;
                const unsigned char a =
                    g.pixels()[(static_cast<std::size_t>(y) * g.width() + x) * 4 + 3];
                // Glyphs may stick out at the sides or overlap here. Skipping zero alpha keeps a
                // transparent margin from erasing a neighbour; where two glyphs both have ink, the
                // later one wins. Rows are not clipped, so a glyph must be no taller than the run.
                if (a != 0 && at >= 0 && at < run.width) {
                    alpha[static_cast<std::size_t>(y) * run.width + at] = a;
                }
            }
        }
    }
    return alpha;
}

class font_digits : public ::testing::TestWithParam<digit_case> {
  protected:
    void SetUp() override {
        engine::resources::clear_cache();
        engine::resources::set_data_path(MEMORY_SOURCE_ASSETS);
    }
    void TearDown() override { engine::resources::clear_cache(); }
};

TEST_P(font_digits, a_number_laid_out_from_glyphs_matches_the_whole_text_drawn) {
    const auto f = engine::resources::load_font(GetParam().font, 49);
    ASSERT_TRUE(f);
    engine::font::glyph_run run;
    const bool laid_out = f->layout_digits(GetParam().text, 0xEAD848, run);
    ASSERT_EQ(laid_out, GetParam().from_glyphs);
    if (!laid_out) {
        return;
    }
    const auto whole = f->render(GetParam().text, engine::font::align::center);
    ASSERT_TRUE(whole);
    // The sizes must agree first, since one index walks both buffers below.
    ASSERT_EQ(run.width, whole->width());
    ASSERT_EQ(run.height, whole->height());
    const std::vector<unsigned char> alpha = composed_alpha(run);
    int differing = 0;
    for (std::size_t i = 0; i < alpha.size(); ++i) {
        differing += alpha[i] != whole->pixels()[i * 4 + 3] ? 1 : 0;
    }
    EXPECT_EQ(differing, 0);
    // The glyphs are drawn in the text's colour.
    const engine::texture& first = *run.glyphs[0];
    // Starts at the first alpha byte, with red, green and blue just before it. A fully opaque
    // pixel shows the colour 0xEAD848 byte by byte, and one such pixel is enough.
    for (std::size_t i = 3; i < first.pixels().size(); i += 4) {
        if (first.pixels()[i] == 255) {
            EXPECT_EQ(first.pixels()[i - 3], 0xEA);
            EXPECT_EQ(first.pixels()[i - 2], 0xD8);
            EXPECT_EQ(first.pixels()[i - 1], 0x48);
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(numbers, font_digits,
                         ::testing::Values(digit_case{"Fonts/impactreg", "0"},
                                           digit_case{"Fonts/impactreg", "1234567890"},
                                           digit_case{"Fonts/impactreg", "-45"},
                                           digit_case{"Fonts/Oswald-SemiBold", "708", false},
                                           digit_case{"Fonts/Lalezar-Regular-ar",
                                                      "\u0661\u0662\u0660"},
                                           digit_case{"Fonts/Lalezar-Regular-ar", "-\u0669"}),
                         [](const ::testing::TestParamInfo<digit_case>& info) {
                             // The face's name and the case's place: the texts are not
                             // all letters a test name may hold.
                             std::string name = std::string(info.param.font).substr(6);
                             // "Fonts/Lalezar-Regular-ar" has lost its six-character folder and
                             // becomes "Lalezar_Regular_ar". The cast matters because isalnum is
                             // undefined for a negative char.
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             // The index keeps the names unique: the three impactreg cases end in
                             // _0, _1 and _2.
                             return name + "_" + std::to_string(info.index);
                         });

TEST(font_digits_refused, what_is_not_a_number_of_one_script_is_drawn_whole) {
    engine::resources::clear_cache();
    engine::resources::set_data_path(MEMORY_SOURCE_ASSETS);
    const auto f = engine::resources::load_font("Fonts/impactreg", 49);
    ASSERT_TRUE(f);
    engine::font::glyph_run run;
    // In turn: nothing, letters, a line break, a space, two scripts mixed, seventeen digits, and a
    // UTF-8 lead byte with nothing after it.
    for (const char* text : {"", "12a", "1\n2", "1 2", "1\u0661", "12345678901234567", "\xC3"}) {
        EXPECT_FALSE(f->layout_digits(text, 0xFFFFFF, run)) << text;
    }
    engine::resources::clear_cache();
}

}  // namespace
