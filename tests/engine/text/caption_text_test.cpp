/*
 * Checks which single code points count as blank, then that a text is visible as soon as one of
 * its code points is not.
 */
#include "engine/text/caption_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>

// Several rows sit on both sides of an edge, so a range that is one too long or too short fails:
// 0x200F is blank and 0x2010 is not, and likewise 0x2800 and 0x2801.
TEST(caption_text, spaces_controls_and_ignorable_code_points_are_blank_their_neighbours_not) {
    const struct {
        char32_t code_point;
        bool blank;
    } cases[] = {
        {U' ', true},     {U'\t', true},   {0x00, true},     {0x85, true},    {0xA0, true},
        {0xAD, true},     {0x1680, true},  {0x2000, true},   {0x200A, true},  {0x200B, true},
        {0x200D, true},   {0x200F, true},  {0x202F, true},   {0x205F, true},  {0x2060, true},
        {0x3000, true},   {0x3164, true},  {0xFE0F, true},   {0xFEFF, true},  {0x2800, true},
        {0xE0001, true},  {U'a', false},   {U'!', false},    {U'~', false},   {0xA1, false},
        {0x0451, false},  {0x0627, false}, {0x1F600, false}, {0x2010, false}, {0x2027, false},
        {0x2030, false},  {0x2801, false}, {0x3001, false},  {0xFFFD, false}, {0x20AC, false},
        {0xE1000, false},
    };
    for (const auto& c : cases) {
        // The cast makes a failure print the code point as a hexadecimal number, such as U+200f.
        EXPECT_EQ(engine::is_blank(c.code_point), c.blank)
            << "U+" << std::hex << static_cast<std::uint32_t>(c.code_point);
    }
}

TEST(caption_text, a_text_is_visible_when_any_of_its_code_points_is_not_blank) {
    EXPECT_FALSE(engine::has_visible_character(U""));
    EXPECT_FALSE(engine::has_visible_character(U"\u00A0\u3000\u200B\uFEFF "));
    EXPECT_TRUE(engine::has_visible_character(U"\u00A0x\u00A0"));
    EXPECT_TRUE(engine::has_visible_character(U"\u3000\u0645"));
}
