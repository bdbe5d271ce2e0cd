#include "engine/io/relative_path.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/io/file_io.hpp"

namespace {

using namespace std::string_literals;

struct bad_name {
    std::string name;
    const char* why;
};

// Names a reskin's files could carry that must never reach a file call: each one either leaves
// the folder, is cut short by the system at a NUL, or names the folder itself.
const std::vector<bad_name> bad_names = {
    {"..\0x"s, "NUL"},
    {"a\0b.txt"s, "NUL"},
    {"Resources/\0"s, "NUL"},
    {"\x01", "control character"},
    {"a\nb.txt", "control character"},
    {"a\x7F", "control character"},
    {".", "\".\" part"},
    {"a/./b", "\".\" part"},
    {"./a", "\".\" part"},
    {"a\\.\\b", "\".\" part"},
    {"..", "climbs out"},
    {"a/../b", "climbs out"},
    {"a/..", "climbs out"},
    {"a\\..\\..\\b", "climbs out"},
    {"/abs", "absolute"},
    {"\\abs", "absolute"},
    {"//server/share", "absolute"},
    {"C:\\x", "drive letter"},
    {"c:x", "drive letter"},
    {"", "names no file"},
    {"//", "absolute"},
};

TEST(relative_path_rule, every_unsafe_name_is_refused_with_its_reason) {
    for (const bad_name& c : bad_names) {
        const std::string why = engine::relative_path_problem(c.name);
        EXPECT_NE(why.find(c.why), std::string::npos)
            << engine::printable_path(c.name) << ": " << why;
        // split_relative is the same rule: none of these becomes parts to open.
        std::string error;
        EXPECT_FALSE(engine::split_relative(c.name, error)) << engine::printable_path(c.name);
        EXPECT_EQ(error, why) << engine::printable_path(c.name);
    }
}

TEST(relative_path_rule, safe_names_pass_and_split_on_slashes_only) {
    struct good_name {
        std::string name;
        std::vector<std::string> parts;
    };
    const std::vector<good_name> cases = {
        {"a.txt", {"a.txt"}},
        {"Resources/cards_front/c.png", {"Resources", "cards_front", "c.png"}},
        {"a//b/", {"a", "b"}},
        {"..a/b..", {"..a", "b.."}},
        {".hidden/x", {".hidden", "x"}},
        {"a\\b.txt", {"a\\b.txt"}},  // one name on this system, judged as two parts
        {"ab:c", {"ab:c"}},
        {"caf\xC3\xA9.png", {"caf\xC3\xA9.png"}},
    };
    for (const good_name& c : cases) {
        EXPECT_EQ(engine::relative_path_problem(c.name), "") << c.name;
        std::string error;
        const auto parts = engine::split_relative(c.name, error);
        ASSERT_TRUE(parts) << c.name << ": " << error;
        EXPECT_EQ(*parts, c.parts) << c.name;
    }
}

TEST(relative_path_rule, error_lines_show_control_characters_escaped) {
    EXPECT_EQ(engine::printable_path("..\0x"s), "..\\x00x");
    EXPECT_EQ(engine::printable_path("a\tb\x7F"), "a\\x09b\\x7F");
    EXPECT_EQ(engine::printable_path("caf\xC3\xA9"), "caf\xC3\xA9");
}

}  // namespace
