#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/platform/arabic_shaper.hpp"
#include "localization/ar_localized.hpp"
#include "localization/en_localized.hpp"
#include "localization/ru_localized.hpp"

namespace {

// Encodes code points as UTF-8 so that expectations name the exact presentation forms.
std::string utf8(std::u32string_view text) {
    std::string out;
    for (char32_t cp : text) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// The twelve fixed texts of a table, in slot order.
std::vector<std::string> fixed_texts(const localized& t) {
    return {t.START_MEMORY_GAME(), t.START_EAZY(),      t.START_NORMAL(),
            t.START_HARD(),        t.GAME_YOU_WON(),    t.RETE_US_HAVING_FUN(),
            t.RETE_US(),           t.RATE_NOW(),        t.RATE_US_NEVER(),
            t.RATE_US_LATER(),     t.RATE_US_BTN_TOP(), t.RATE_US_BTN_BOTTOM()};
}

TEST(string_tables, english_holds_its_texts_in_slot_order) {
    EXPECT_EQ(fixed_texts(en_localized{}),
              (std::vector<std::string>{"Memory game", "Easy", "Normal", "Hard", "You\nWon",
                                        "Having Fun?", "For More Games", "Rate Now", "Never",
                                        "Later", "Enjoying The Game?", "RATE US"}));
}

TEST(string_tables, russian_holds_its_texts_and_wins_with_one_word) {
    EXPECT_EQ(fixed_texts(ru_localized{}),
              (std::vector<std::string>{"Карты памяти", "легко", "Нормальный", "Жесткий", "Вау",
                                        "Веселиться?", "оцените нас", "Оценить сейчас", "Никогда",
                                        "Позже", "Enjoying The Game?", "RATE US"}));
}

TEST(string_tables, arabic_holds_its_texts_shaped_but_the_rate_button_in_plain_english) {
    const auto fix = [](const char* text) {
        return engine::shape_arabic(text, {.hide_diacritics = true, .arabic_indic_digits = true});
    };
    EXPECT_EQ(fixed_texts(ar_localized{}),
              (std::vector<std::string>{fix("لعبة الذاكرة"), fix("إيزي"), fix("عادي"), fix("الصعب"),
                                        fix("لقد\nفزت"), fix("استمتع؟"), fix("يرجى معدل لنا"),
                                        fix("قيم الآن"), fix("أبدا"), fix("فيما بعد"),
                                        "Enjoying The Game?", "RATE US"}));
}

TEST(string_tables, arabic_title_comes_in_presentation_forms_in_visual_order) {
    // The second word first (read from the right): teh marbuta, reh, kaf, alef, thal, lam,
    // alef; a space; then teh marbuta, beh, ain, lam of the first word.
    EXPECT_EQ(ar_localized{}.START_MEMORY_GAME(),
              utf8(U"\uFE93\uFEAE\uFEDB\uFE8D\uFEAC\uFEDF\uFE8D \uFE94\uFE92\uFECC\uFEDF"));
}

TEST(string_tables, arabic_win_text_is_shaped_as_one_text_of_two_lines) {
    // Each line is reversed on its own and the first word stays on the first line.
    EXPECT_EQ(ar_localized{}.GAME_YOU_WON(), utf8(U"\uFEAA\uFED8\uFEDF\n\uFE95\uFEB0\uFED3"));
}

TEST(string_tables, arabic_fix_hides_diacritics_and_writes_arabic_indic_digits) {
    EXPECT_EQ(ar_localized::fix("مَرْحَبًا 2024"), ar_localized::fix("مرحبا 2024"));
    EXPECT_EQ(ar_localized::fix("9"), utf8(U"\u0669"));
}

struct score_case {
    std::int32_t score;
    const char* latin;
    std::u32string arabic;
};

TEST(string_tables, scores_are_plain_decimal_text_and_arabic_indic_in_arabic) {
    const score_case cases[] = {
        {0, "0", U"\u0660"},
        {40, "40", U"\u0664\u0660"},
        {-15, "-15", U"-\u0661\u0665"},
        {1234567890, "1234567890", U"\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669\u0660"},
        {INT32_MAX, "2147483647", U"\u0662\u0661\u0664\u0667\u0664\u0668\u0663\u0666\u0664\u0667"},
        {INT32_MIN, "-2147483648",
         U"-\u0662\u0661\u0664\u0667\u0664\u0668\u0663\u0666\u0664\u0668"},
    };
    const en_localized en;
    const ru_localized ru;
    const ar_localized ar;
    for (const score_case& c : cases) {
        EXPECT_EQ(en.GAME_SCORE_WITH_NO(c.score), c.latin);
        EXPECT_EQ(ru.GAME_SCORE_WITH_NO(c.score), c.latin);
        EXPECT_EQ(ar.GAME_SCORE_WITH_NO(c.score), utf8(c.arabic)) << c.score;
    }
}

}  // namespace
