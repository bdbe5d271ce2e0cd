/*
 * Checks that a text parses only when all of it is one decimal number that fits the type;
 * otherwise the result is an empty optional.
 */
#include "engine/text/number_parse.hpp"

#include <gtest/gtest.h>

#include <limits>

// Leading zeros do not mean octal. The lowest value needs care: its digits without the sign are
// one more than the highest int64, so building the positive number first would overflow.
TEST(number_parse, a_whole_decimal_text_parses_to_its_value) {
    const struct {
        const char* text;
        std::int64_t value;
    } cases[] = {
        {"0", 0},
        {"7", 7},
        {"-1", -1},
        {"007", 7},
        {"638412345678901234", 638412345678901234},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
    };
    for (const auto& c : cases) {
        const auto parsed = engine::parse_int64(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(*parsed, c.value) << c.text;
    }
}

TEST(number_parse, text_that_is_not_exactly_one_number_fails) {
    for (const char* text :
         {"", "0abc", "abc", " 1", "1 ", "+1", "--1", "-", "1e3", "0x10", "1.0", "1,000",
          "9223372036854775808", "-9223372036854775809", "99999999999999999999999"}) {
        EXPECT_FALSE(engine::parse_int64(text).has_value()) << '"' << text << '"';
    }
    // The explicit length of 4 carries the view past the null byte; read as a C string it would be
    // a valid "12". The literal is split because "\03" would be a single octal escape.
    EXPECT_FALSE(engine::parse_int64(std::string_view("12\0"
                                                      "3",
                                                      4))
                     .has_value());
}

TEST(number_parse, a_32_bit_parse_refuses_what_does_not_fit_32_bits) {
    EXPECT_EQ(engine::parse_int32("2147483647"), std::optional<std::int32_t>(2147483647));
    EXPECT_EQ(engine::parse_int32("-2147483648"),
              std::optional<std::int32_t>(std::numeric_limits<std::int32_t>::min()));
    // One above the highest value must be refused, not wrapped round to -2147483648.
    EXPECT_FALSE(engine::parse_int32("2147483648").has_value());
    EXPECT_FALSE(engine::parse_int32("-2147483649").has_value());
    EXPECT_FALSE(engine::parse_int32("0abc").has_value());
    EXPECT_FALSE(engine::parse_int32("").has_value());
}
