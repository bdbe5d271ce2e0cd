/*
 * Reads single pixels back from captured frames to check how an image component slices its picture
 * and what it draws without one, then checks line wrapping by measuring and rejoining the wrapped
 * lines. The image tests build a scene with load(), capture a frame, and turn scene units into
 * pixels with pixel_of() before sampling. The wrapping test builds no scene of its own.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/text_measure.hpp"
#include "ui_fixture.hpp"

namespace {

using ui_testing::ui_test;

/// A 30 × 30 picture: a red frame 10 texels wide round a green middle.
engine::sprite_ptr framed_square() {
    std::vector<unsigned char> px;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) {
            const bool edge = x < 10 || x >= 20 || y < 10 || y >= 20;
            px.insert(px.end(), {static_cast<unsigned char>(edge ? 255 : 0),
                                 static_cast<unsigned char>(edge ? 0 : 255), 0, 255});
        }
    }
    return engine::make_sprite(30, 30, std::move(px), "framed");
}

struct rgb {
    int r, g, b;
};

// The picture is rows of RGBA, four bytes a pixel. In a 1280-wide frame the point (3, 2) starts at
// byte (2 * 1280 + 3) * 4 = 10252. Fractions are cut off, and the point must lie inside the frame.
rgb at(const engine::picture& frame, engine::vec2 p) {
    const std::size_t i = (static_cast<std::size_t>(p.y) * static_cast<std::size_t>(frame.width) +
                           static_cast<std::size_t>(p.x)) *
                          4;
    return {frame.rgba[i], frame.rgba[i + 1], frame.rgba[i + 2]};
}

using image_test = ui_test;

TEST_F(image_test, a_sliced_picture_keeps_its_corners_and_stretches_its_middle) {
    load([](engine::object& ui) {
        engine::object& o = place(ui, "panel", 0.0f, 0.0f, 300.0f, 100.0f);
        o.add_component<engine::image>(framed_square()).set_sliced(10.0f);
    });
    const engine::picture frame = h.capture();
    // The panel spans x -150..150 and y -50..50 units: its frame stays 10 units wide.
    EXPECT_GT(at(frame, pixel_of(-145.0f, 0.0f)).r, 200);
    // This is 15 units in from the left edge. A plain stretch of 30 texels over 300 units would
    // make the frame 100 units wide and this pixel red.
    EXPECT_GT(at(frame, pixel_of(-135.0f, 0.0f)).g, 200);
    EXPECT_GT(at(frame, pixel_of(135.0f, 0.0f)).g, 200);
    EXPECT_GT(at(frame, pixel_of(145.0f, 0.0f)).r, 200);
    EXPECT_GT(at(frame, pixel_of(0.0f, 45.0f)).r, 200);
    EXPECT_GT(at(frame, pixel_of(0.0f, 35.0f)).g, 200);
}

TEST_F(image_test, a_preview_without_its_picture_draws_nothing) {
    load([](engine::object& ui) {
        // Apart from their places, the two objects differ in fill_when_empty alone: left at its
        // default, a null picture is filled with the colour; set to false, nothing is drawn.
        place(ui, "filled", -200.0f, 0.0f, 100.0f, 100.0f)
            .add_component<engine::image>(nullptr, engine::white);
        place(ui, "waiting", 200.0f, 0.0f, 100.0f, 100.0f)
            .add_component<engine::image>(nullptr, engine::white)
            .fill_when_empty = false;
    });
    const engine::picture frame = h.capture();
    EXPECT_EQ(at(frame, pixel_of(-200.0f, 0.0f)).r, 255);
    EXPECT_EQ(at(frame, pixel_of(200.0f, 0.0f)).r, 0);
}

using text_measure_test = ui_test;

TEST_F(text_measure_test, long_lines_break_after_spaces_and_path_separators) {
    const std::string message =
        "image at /home/designer/art/cards/a_very_long_picture_name.png is incorrect";
    const int px = 20;
    const int width = 260;
    const std::string wrapped = engine::wrap_lines(ui_testing::font, px, message, width);
    std::istringstream lines(wrapped);
    int count = 0;
    std::string rebuilt;
    for (std::string line; std::getline(lines, line); ++count) {
        EXPECT_LE(engine::line_width_pixels(ui_testing::font, px, line), width) << line;
        rebuilt += line;
    }
    // At least three lines, so the message really was wrapped.
    EXPECT_GT(count, 2);
    // Only the spaces at the breaks are dropped.
    std::string without_spaces = message;
    // Spaces go from both sides, so any other character lost or added by wrapping still shows.
    std::erase(without_spaces, ' ');
    std::erase(rebuilt, ' ');
    EXPECT_EQ(rebuilt, without_spaces);
    // Given line breaks stay, and a short text stays whole.
    EXPECT_EQ(engine::wrap_lines(ui_testing::font, px, "a b\nc", width), "a b\nc");
}

}  // namespace
