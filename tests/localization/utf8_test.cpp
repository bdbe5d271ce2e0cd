// The engine's one UTF-8 encoder and decoder, which the shaper and the string tables rely on.

#include <gtest/gtest.h>

#include <string>

#include "engine/text/utf8.hpp"

namespace {

struct encoding {
    char32_t code_point;
    // A std::string, so that it can hold the single zero byte of U+0000, which a plain C string
    // would read as empty.
    std::string bytes;
};

TEST(utf8, each_code_point_takes_the_shortest_form_and_decodes_back) {
    // The first and last code point of each length.
    const encoding cases[] = {
        {U'\0', std::string(1, '\0')},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFEF5, "\xEF\xBB\xB5"},  // lam with alef madda, as the shaper writes it
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const encoding& c : cases) {
        // Starts with a letter to show that the encoder appends and leaves the existing text
        // alone. For U+FEF5 the bits split into 1111, 111011 and 110101, giving EF BB B5 after it.
        std::string out = "a";
        engine::append_utf8(out, c.code_point);
        EXPECT_EQ(out, "a" + c.bytes) << std::hex << static_cast<unsigned>(c.code_point);
        EXPECT_EQ(engine::from_utf8(c.bytes), std::u32string(1, c.code_point))
            << std::hex << static_cast<unsigned>(c.code_point);
    }
    EXPECT_EQ(engine::to_utf8(U"\u0644\u0642\u062F\n9"), "\xD9\x84\xD9\x82\xD8\xAF\n9");
}

TEST(utf8, what_utf8_cannot_carry_is_written_as_the_replacement_character) {
    // The two ends of the surrogate range, the first value past U+10FFFF and the largest 32-bit
    // value. Each becomes U+FFFD, whose bytes are EF BF BD.
    for (const char32_t code_point :
         {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
        EXPECT_EQ(engine::to_utf8(std::u32string(1, code_point)), "\xEF\xBF\xBD")
            << std::hex << static_cast<unsigned>(code_point);
    }
}

struct bad_bytes {
    const char* what;
    std::string bytes;
    std::u32string code_points;
};

// After a bad byte the decoder moves on by one byte only, so the z after a cut sequence survives.
// Well-formed bit patterns are refused too: C0 AF would give 2F, the slash, and F4 90 80 80 would
// give 110000.
TEST(utf8, every_byte_of_a_bad_sequence_decodes_as_one_replacement_character) {
    const bad_bytes cases[] = {
        {"a lone continuation byte", "a\x80z", U"a\uFFFDz"},
        {"a byte that starts nothing", "\xFF\xFE", U"\uFFFD\uFFFD"},
        {"a sequence cut by the end", "a\xE2\x82", U"a\uFFFD\uFFFD"},
        {"a sequence cut by a letter", "a\xE2\x82z", U"a\uFFFD\uFFFDz"},
        {"an overlong slash", "\xC0\xAF", U"\uFFFD\uFFFD"},
        {"an overlong three-byte form", "\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},
        {"a surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
        {"a code point past U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const bad_bytes& c : cases) {
        EXPECT_EQ(engine::from_utf8(c.bytes), c.code_points) << c.what;
    }
}

}  // namespace
