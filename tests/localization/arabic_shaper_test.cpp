#include "localization/arabic_shaper.hpp"

#include "engine/text/utf8.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

// Expectations name the exact presentation forms as code points.
std::string utf8(std::u32string_view text) {
    return engine::to_utf8(text);
}

const engine::arabic_shaping_options plain{};
const engine::arabic_shaping_options no_marks{.hide_diacritics = true};
const engine::arabic_shaping_options indic_digits{.arabic_indic_digits = true};
const engine::arabic_shaping_options both{.hide_diacritics = true, .arabic_indic_digits = true};

struct shaping_case {
    const char* what;
    std::u32string input;
    engine::arabic_shaping_options options;
    std::u32string expected;
};

class arabic_shaper_cases : public testing::TestWithParam<shaping_case> {};

TEST_P(arabic_shaper_cases, gives_joined_forms_in_left_to_right_order) {
    const shaping_case& c = GetParam();
    EXPECT_EQ(engine::shape_arabic(utf8(c.input), c.options), utf8(c.expected)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    arabic_shaper, arabic_shaper_cases,
    testing::Values(
        // lam initial, ain medial, beh medial, teh marbuta final; then read right to left.
        shaping_case{"a joined word", U"\u0644\u0639\u0628\u0629", plain,
                     U"\uFE94\uFE92\uFECC\uFEDF"},
        // Letters that never join leftwards keep their isolated forms.
        shaping_case{"isolated letters", U"\u0627\u0629", plain, U"\uFE93\uFE8D"},
        // qaf yeh meem, a space, alef, lam + alef with madda as one ligature, noon.
        shaping_case{"lam-alef ligature leaves no filler",
                     U"\u0642\u064A\u0645 \u0627\u0644\u0622\u0646", plain,
                     U"\uFEE5\uFEF5\uFE8D \uFEE2\uFEF4\uFED7"},
        shaping_case{"latin stays as it is", U"Enjoying The Game?", both, U"Enjoying The Game?"},
        shaping_case{"a latin line keeps its arabic word after it", U"abc \u0644\u0627", plain,
                     U"abc \uFEFB"},
        shaping_case{"brackets mirror in a right-to-left line", U"(\u0644\u0627)", plain,
                     U"(\uFEFB)"},
        shaping_case{"digits become arabic-indic", U"-40", indic_digits, U"-\u0664\u0660"},
        shaping_case{"digits stay latin without the option", U"40", plain, U"40"},
        shaping_case{"a number keeps its order inside arabic", U"\u0641\u0632\u062A 12",
                     indic_digits, U"\u0661\u0662 \uFE95\uFEB0\uFED3"},
        // meem fatha, reh sukun, hah fatha, beh, alef fathatan.
        shaping_case{"diacritics hidden", U"\u0645\u064E\u0631\u0652\u062D\u064E\u0628\u0627\u064B",
                     no_marks, U"\uFE8E\uFE92\uFEA3\uFEAE\uFEE3"},
        // Marks follow their letter in visual order, as a left-to-right renderer expects.
        shaping_case{"diacritics kept after their letter", U"\u0645\u064E\u0646", plain,
                     U"\uFEE6\uFEE3\u064E"},
        shaping_case{"tatweel is no diacritic", U"\u0640", no_marks, U"\u0640"},
        shaping_case{"lines are shaped one by one and stay in order",
                     U"\u0644\u0642\u062F\n\u0641\u0632\u062A", both,
                     U"\uFEAA\uFED8\uFEDF\n\uFE95\uFEB0\uFED3"},
        shaping_case{"empty lines survive", U"\n\u0644\u0627\n", plain, U"\n\uFEFB\n"},
        shaping_case{"a carriage return stays at its line's end", U"\u0644\u0627\r\nab", plain,
                     U"\uFEFB\r\nab"},
        shaping_case{"empty text", U"", both, U""}),
    [](const testing::TestParamInfo<shaping_case>& info) {
        std::string name;
        for (const char* p = info.param.what; *p; ++p) {
            name.push_back(std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
        }
        return name;
    });

TEST(arabic_shaper, replaces_bytes_that_are_not_utf8_and_keeps_the_rest) {
    // A stray continuation byte, a truncated sequence, an overlong slash and a surrogate.
    const std::string input = std::string("a\x80") + "\xD9" + "b" + "\xC0\xAF" + "\xED\xA0\x80";
    const std::string out = engine::shape_arabic(input, plain);
    EXPECT_EQ(out, utf8(U"a\uFFFD\uFFFDb\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"));
}

TEST(arabic_shaper, keeps_characters_outside_the_basic_plane) {
    EXPECT_EQ(engine::shape_arabic(utf8(U"\U0001F600 ok"), plain), utf8(U"\U0001F600 ok"));
}

}  // namespace
