// Compiled against headers that reskin-tool generated at build time: if the generator wrote
// anything but valid C++, this file would not build.
#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

#include "escaping_reskinData.hpp"
#include "generated_reskinData.hpp"

#include "../tooling_fixture.hpp"

// These asserts are evaluated by the compiler, so a wrong number in the generated header stops the
// build before any test runs.
static_assert(escaping_reskinData::count == -3);
static_assert(escaping_reskinData::largest == 2147483647);
// The smallest int is spelled as a subtraction because the literal 2147483648 does not fit an int.
static_assert(escaping_reskinData::smallest == -2147483647 - 1);

TEST(generated_header, the_shipped_props_generate_the_shipped_header_byte_for_byte) {
    EXPECT_EQ(tooling_testing::read_text(GENERATED_HEADERS_DIR "/generated_reskinData.hpp"),
              tooling_testing::read_text(RESKIN_TOOLING_TEST_DATA "/shipped_header.txt"));
    EXPECT_STREQ(generated_reskinData::MemmoryGameColor, "#EEE121FF");
    EXPECT_STREQ(generated_reskinData::Level20BackCardColor, "#8F839EFF");
}

TEST(generated_header, string_values_compile_back_to_the_props_bytes) {
    EXPECT_STREQ(escaping_reskinData::quoted, "say \"hi\" \\ back\\slash");
    EXPECT_STREQ(escaping_reskinData::lines, "one\ntwo\r\tthree");
    // Each \? keeps the test's own literal from holding a trigraph.
    EXPECT_STREQ(escaping_reskinData::trigraph, "?\?=?\?/");
    EXPECT_STREQ(escaping_reskinData::utf8, "Zoo \xC3\xA9\xD9\x85 1");
    // An octal escape takes at most three digits, so the expected text is two bytes: 0x01, then
    // the character 7.
    EXPECT_EQ(std::string_view(escaping_reskinData::octal_then_digit), std::string_view("\0017"));
    EXPECT_STREQ(escaping_reskinData::empty, "");
}
