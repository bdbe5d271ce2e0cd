#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/text/utf8.hpp"
#include "localization/ar_localized.hpp"
#include "localization/en_localized.hpp"
#include "localization/ru_localized.hpp"

namespace {

// Expectations name the exact presentation forms, as code points.
std::string utf8(std::u32string_view code_points) {
    return engine::to_utf8(code_points);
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
    // Each text in joined presentation forms and in visual order: the letters of each word, and
    // the words of each line, run from the last on the left to the first on the right.
    EXPECT_EQ(fixed_texts(ar_localized{}),
              (std::vector<std::string>{
                  // لعبة الذاكرة
                  utf8(U"\uFE93\uFEAE\uFEDB\uFE8D\uFEAC\uFEDF\uFE8D \uFE94\uFE92\uFECC\uFEDF"),
                  // إيزي
                  utf8(U"\uFEF1\uFEB0\uFEF3\uFE87"),
                  // عادي
                  utf8(U"\uFEF1\uFEA9\uFE8E\uFECB"),
                  // الصعب
                  utf8(U"\uFE90\uFECC\uFEBC\uFEDF\uFE8D"),
                  // لقد and فزت on two lines
                  utf8(U"\uFEAA\uFED8\uFEDF\n\uFE95\uFEB0\uFED3"),
                  // استمتع؟ (the question mark ends the line, on its left)
                  utf8(U"\u061F\uFECA\uFE98\uFEE4\uFE98\uFEB3\uFE8D"),
                  // يرجى معدل لنا
                  utf8(U"\uFE8E\uFEE8\uFEDF \uFEDD\uFEAA\uFECC\uFEE3 \uFEF0\uFE9F\uFEAE\uFEF3"),
                  // قيم الآن (lam and alef madda as one ligature)
                  utf8(U"\uFEE5\uFEF5\uFE8D \uFEE2\uFEF4\uFED7"),
                  // أبدا
                  utf8(U"\uFE8D\uFEAA\uFE91\uFE83"),
                  // فيما بعد
                  utf8(U"\uFEAA\uFECC\uFE91 \uFE8E\uFEE4\uFEF4\uFED3"),
                  "Enjoying The Game?",
                  "RATE US",
              }));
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
