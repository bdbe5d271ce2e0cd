/*
 * Checks how HTML colour text is read into four float channels and how such channels are written
 * back as text. Tables of texts and expected colours go through the parser, and both its success
 * flag and its value are compared. The later tests turn the direction round, first with parser and
 * formatter together, then with the formatter alone on channels that no text can produce.
 */
#include "engine/formats/html_color.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Takes channels as bytes from 0 to 255, so the tables read like the text they test: 0x80 becomes
// 128 / 255.0f, about 0.502.
engine::color rgba(int r, int g, int b, int a) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

}  // namespace

TEST(html_color, the_four_hex_forms_parse_in_either_case) {
    const struct {
        const char* text;
        engine::color value;
    } cases[] = {
        {"#FF0000", rgba(255, 0, 0, 255)},
        {"#00ff7f", rgba(0, 255, 127, 255)},
        {"#12345678", rgba(0x12, 0x34, 0x56, 0x78)},
        {"#aBcDeF80", rgba(0xAB, 0xCD, 0xEF, 0x80)},
        {"#F80", rgba(0xFF, 0x88, 0x00, 255)},
        {"#f808", rgba(0xFF, 0x88, 0x00, 0x88)},
        {"#00000000", rgba(0, 0, 0, 0)},
    };
    // In the short forms each digit counts twice, so #f808 means FF 88 00 88. The forms without
    // alpha digits are opaque.
    for (const auto& c : cases) {
        const engine::optional_color parsed = engine::parse_html_color(c.text);
        EXPECT_TRUE(parsed.has_value) << c.text;
        EXPECT_EQ(parsed.value, c.value) << c.text;
    }
}

TEST(html_color, css_names_parse_in_any_case) {
    const struct {
        const char* text;
        engine::color value;
    } cases[] = {
        {"red", rgba(255, 0, 0, 255)},
        {"RED", rgba(255, 0, 0, 255)},
        {"DarkSlateGray", rgba(0x2F, 0x4F, 0x4F, 255)},
        {"darkslategrey", rgba(0x2F, 0x4F, 0x4F, 255)},
        {"green", rgba(0, 128, 0, 255)},
        {"lime", rgba(0, 255, 0, 255)},
        {"grey", rgba(128, 128, 128, 255)},
        {"aliceblue", rgba(0xF0, 0xF8, 0xFF, 255)},
        {"yellowgreen", rgba(0x9A, 0xCD, 0x32, 255)},
        {"rebeccapurple", rgba(0x66, 0x33, 0x99, 255)},
        {"lightgoldenrodyellow", rgba(0xFA, 0xFA, 0xD2, 255)},
        {"transparent", rgba(0, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        const engine::optional_color parsed = engine::parse_html_color(c.text);
        EXPECT_TRUE(parsed.has_value) << c.text;
        EXPECT_EQ(parsed.value, c.value) << c.text;
    }
}

// A failure still yields a defined value, transparent black. The valid texts "transparent" and
// "#00000000" give the same value, so has_value alone tells them from an error.
TEST(html_color, anything_else_fails_as_transparent_black) {
    for (const char* text :
         {"", "#", "#1", "#12", "#12345", "#1234567", "#123456789", "#GG0000", "FF0000", "#FF00 00",
          " red", "red ", "#red", "notacolor", "lightgoldenrodyellowish", "0x00FF00"}) {
        const engine::optional_color parsed = engine::parse_html_color(text);
        EXPECT_FALSE(parsed.has_value) << '"' << text << '"';
        EXPECT_EQ(parsed.value, (engine::color{0, 0, 0, 0})) << '"' << text << '"';
    }
}

TEST(html_color, every_byte_value_formats_back_to_the_text_it_was_parsed_from) {
    static constexpr char digits[] = "0123456789ABCDEF";
    for (int byte = 0; byte < 256; ++byte) {
        // The high four bits pick the first digit and the low four the second: 167 is 0xA7, which
        // makes the text #A700A7A7.
        const std::string two{digits[byte >> 4], digits[byte & 15]};
        const std::string text = "#" + two + "00" + two + two;
        const engine::optional_color parsed = engine::parse_html_color(text);
        ASSERT_TRUE(parsed.has_value) << text;
        EXPECT_EQ(engine::format_html_color(parsed.value), text);
    }
}

TEST(html_color, formatting_rounds_to_nearest_and_clamps) {
    EXPECT_EQ(engine::format_html_color(engine::white), "#FFFFFFFF");
    EXPECT_EQ(engine::format_html_color({0.0f, 0.0f, 0.0f, 0.0f}), "#00000000");
    // 0.5 × 255 = 127.5 exactly: the half goes to the even 128.
    EXPECT_EQ(engine::format_html_color({0.5f, 0.5f, 0.5f, 1.0f}), "#808080FF");
    // Just under and over a half step.
    EXPECT_EQ(engine::format_html_color({0.49f / 255.0f, 0.51f / 255.0f, 1.0f, 1.0f}), "#0001FFFF");
    // Channels out of range go to the nearest end, -0.5 to 00 and 2.0 to FF. NaN has no nearest
    // end and has to come out as 00.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(engine::format_html_color({-0.5f, 2.0f, nan, 1.0f}), "#00FF00FF");
}
