// The capture's pixel rules: the key colour's "approximately equal", the keying of a frame and
// the 512 × 512 rectangle taken from it.

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <string>
#include <vector>

#include "reskin/authoring/MBGameIconEditor.hpp"

namespace {

// Each pixel adds its four bytes in the order red, green, blue, alpha, so the buffer ends at width
// × height × 4 bytes and whole buffers can be compared with ==.
engine::picture filled(int width, int height, std::array<unsigned char, 4> rgba) {
    engine::picture p{width, height, {}};
    for (int i = 0; i < width * height; ++i) {
        p.rgba.insert(p.rgba.end(), rgba.begin(), rgba.end());
    }
    return p;
}

// The bound has two parts: a share of the larger value, which serves large numbers, and a fixed 8
// × FLT_EPSILON (about 9.5e-7), which serves pairs near zero where a share would shrink to
// nothing.
TEST(game_icon_editor, approximately_equal_is_the_relative_or_eight_epsilon_rule) {
    struct pair_case {
        float a, b;
        bool equal;
    };
    // Worked pairs: 1000 and 1000.0005 differ by about 0.0005, under 1000 × 1e-6 = 0.001, while
    // 1000.01 differs by ten times that bound. One channel step is 1 / 255, about 0.0039, so
    // neighbouring byte values stay apart.
    const pair_case table[] = {
        {1.0f, 1.0f, true},
        {0.0f, 0.0f, true},
        {0.0f, 7.0f * FLT_EPSILON, true},
        {0.0f, 8.0f * FLT_EPSILON, false},  // strictly below the bound
        {1000.0f, 1000.0005f, true},        // 1e-6 of the larger
        {1000.0f, 1000.01f, false},
        {1.0f, 254.0f / 255.0f, false},  // one step of a channel
        {0.0f, 1.0f / 255.0f, false},
        {128.0f / 255.0f, 128.0f / 255.0f, true},
    };
    for (const pair_case& c : table) {
        // Both orders are checked, since the result must not depend on which argument is the
        // larger.
        EXPECT_EQ(MBGameIconEditor::approximately_equal(c.a, c.b), c.equal) << c.a << " " << c.b;
        EXPECT_EQ(MBGameIconEditor::approximately_equal(c.b, c.a), c.equal) << c.b << " " << c.a;
    }
}

TEST(game_icon_editor, only_the_exact_key_colour_becomes_transparent_black) {
    const engine::color key{1.0f, 0.0f, 1.0f, 1.0f};
    struct pixel_case {
        const char* name;
        std::array<unsigned char, 4> in;
        std::array<unsigned char, 4> out;
    };
    // Each near miss moves one channel by a single step, alpha included, so a comparison that
    // skips a channel or widens the tolerance fails under the name of that channel.
    const pixel_case table[] = {
        {"the key itself", {255, 0, 255, 255}, {0, 0, 0, 0}},
        {"red one step off", {254, 0, 255, 255}, {254, 0, 255, 255}},
        {"green one step off", {255, 1, 255, 255}, {255, 1, 255, 255}},
        {"blue one step off", {255, 0, 254, 255}, {255, 0, 254, 255}},
        {"alpha one step off", {255, 0, 255, 254}, {255, 0, 255, 254}},
        {"another colour", {10, 20, 30, 255}, {10, 20, 30, 255}},
    };
    for (const pixel_case& c : table) {
        SCOPED_TRACE(c.name);
        // The size is not square and all six pixels are alike, so a loop that stops early leaves a
        // visible difference in the full comparison.
        engine::picture p = filled(3, 2, c.in);
        MBGameIconEditor::key_out(p, key);
        EXPECT_EQ(p.rgba, filled(3, 2, c.out).rgba);
    }
}

TEST(game_icon_editor, a_key_colour_between_channel_steps_matches_nothing) {
    engine::picture p = filled(2, 2, {128, 128, 128, 255});
    MBGameIconEditor::key_out(p, {0.5f, 0.5f, 0.5f, 1.0f});  // 127.5 / 255
    EXPECT_EQ(p.rgba, filled(2, 2, {128, 128, 128, 255}).rgba);
}

TEST(game_icon_editor, the_icon_is_the_frames_lower_left_512_square_top_row_first) {
    // A taller and wider frame: each row's red is its row, each column's green its column.
    const int width = 600, height = 700;
    engine::picture frame{width, height, {}};
    // Rows are stored top first. Red wraps at 256, yet the two ends of the expected square still
    // differ: row 188 gives 188 and row 699 gives 187, so a flipped result is noticed.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            frame.rgba.insert(frame.rgba.end(), {static_cast<unsigned char>(y % 256),
                                                 static_cast<unsigned char>(x % 256), 0, 255});
        }
    }
    const engine::picture icon = MBGameIconEditor::icon_from_frame(frame);
    ASSERT_EQ(icon.width, 512);
    ASSERT_EQ(icon.height, 512);
    ASSERT_EQ(icon.rgba.size(), 512u * 512u * 4u);
    // Its top row is the frame's row 700 − 512 = 188, its left column the frame's column 0.
    EXPECT_EQ(icon.rgba[0], 188);
    EXPECT_EQ(icon.rgba[1], 0);
    // The last pixel is row 511, column 511 of the icon, which is row 699, column 511 of the
    // frame. Its bytes are therefore 699 % 256 = 187 and 511 % 256 = 255.
    const std::size_t last = (511u * 512u + 511u) * 4u;
    EXPECT_EQ(icon.rgba[last], (height - 1) % 256);
    EXPECT_EQ(icon.rgba[last + 1], 511 % 256);
}

// A 200-row frame sits at the bottom, so icon rows 0 to 311 are padding and the frame starts at
// row 312; columns from 300 on are padding too. Only alpha is checked, as it tells the two apart.
TEST(game_icon_editor, a_smaller_frame_is_padded_with_transparent_pixels) {
    const engine::picture icon =
        MBGameIconEditor::icon_from_frame(filled(300, 200, {9, 9, 9, 255}));
    ASSERT_EQ(icon.rgba.size(), 512u * 512u * 4u);
    EXPECT_EQ(icon.rgba[3], 0) << "above the frame";
    const std::size_t bottom_left = (511u * 512u) * 4u;
    EXPECT_EQ(icon.rgba[bottom_left + 3], 255);
    EXPECT_EQ(icon.rgba[bottom_left + 400 * 4 + 3], 0) << "right of the frame";
    // A picture with no pixels still yields a full-sized icon.
    EXPECT_EQ(MBGameIconEditor::icon_from_frame({}).rgba.size(), 512u * 512u * 4u);
}

}  // namespace
