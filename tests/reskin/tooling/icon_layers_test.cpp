// The pixel work of the store icons: the launchers' shapes, the adaptive icon's safe zone, the
// transparency read back from two drawings, the sRGB mark and the contact sheet.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/formats/picture.hpp"
#include "reskin/store/icon_layers.hpp"
#include "reskin/store/icon_renderer.hpp"

namespace {

using Core::IconLayers;

// `pixel` must hold four bytes, R, G, B, A: it is repeated side * side times, and `alpha_at` steps
// through the result in fours.
engine::picture filled(int side, std::vector<unsigned char> pixel) {
    engine::picture p{side, side, {}};
    for (int i = 0; i < side * side; ++i) {
        p.rgba.insert(p.rgba.end(), pixel.begin(), pixel.end());
    }
    return p;
}

// Rows run top to bottom with four bytes per pixel. There is no bounds check, so x and y must lie
// inside the picture.
int alpha_at(const engine::picture& p, int x, int y) {
    return p.rgba[(std::size_t(y) * p.width + x) * 4 + 3];
}

TEST(icon_layers, the_shapes_clear_the_corners_and_keep_the_middle_and_edges_centres) {
    for (const auto outline : {IconLayers::shape::circle, IconLayers::shape::rounded_square}) {
        engine::picture p = filled(96, {10, 20, 30, 255});
        IconLayers::Cut(p, outline);
        for (const auto& [x, y] : {std::pair{0, 0}, {95, 0}, {95, 95}, {0, 95}, {3, 3}}) {
            EXPECT_EQ(alpha_at(p, x, y), 0) << x << "," << y;
        }
        for (const auto& [x, y] : {std::pair{48, 48}, {48, 0}, {0, 48}, {95, 48}}) {
            EXPECT_EQ(alpha_at(p, x, y), 255) << x << "," << y;
        }
        // Pixel (0, 0) has just been cut to alpha 0, yet its red is still 10: Cut changes coverage
        // only and doesn't premultiply.
        EXPECT_EQ(p.rgba[0], 10) << "colour is left alone";
    }
    // The rounded square keeps far more of its corner region than the circle.
    engine::picture round = filled(96, {0, 0, 0, 255});
    engine::picture square = round;
    IconLayers::Cut(round, IconLayers::shape::circle);
    IconLayers::Cut(square, IconLayers::shape::rounded_square);
    // The centre of pixel (12, 12) lies about 35.5 * 1.414 = 50.2 from the middle, just beyond the
    // circle's radius of 48, so this one pixel tells the two shapes apart.
    EXPECT_EQ(alpha_at(square, 12, 12), 255);
    EXPECT_EQ(alpha_at(round, 12, 12), 0);
}

TEST(icon_layers, the_foreground_lies_in_the_safe_zone_at_every_layer_side) {
    const engine::picture content = filled(1024, {200, 100, 50, 255});
    for (const int side : {108, 162, 216, 324, 432}) {
        SCOPED_TRACE(side);
        const engine::picture layer = IconLayers::SafeZoneLayer(content, side);
        ASSERT_EQ(layer.width, side);
        // Multiplying first matters, as 72 / 108 alone is 0 in integers. Side 162 gives safe = 108
        // and from = 27; the listed sides all divide exactly, so the margins are equal.
        const int safe = side * 72 / 108, from = (side - safe) / 2;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const bool inside = x >= from && x < from + safe && y >= from && y < from + safe;
                ASSERT_EQ(alpha_at(layer, x, y) != 0, inside) << x << "," << y;
            }
        }
        const engine::picture mono = IconLayers::Monochrome(layer);
        // The content's red is 200, so 255 here shows that Monochrome repaints what is visible,
        // while the corner outside the safe zone stays transparent.
        EXPECT_EQ(mono.rgba[((side / 2) * side + side / 2) * 4], 255);
        EXPECT_EQ(mono.rgba[3], 0);
    }
}

TEST(icon_layers, transparency_comes_back_from_a_drawing_over_black_and_over_white) {
    struct pixel_case {
        int colour, alpha;
    };
    for (const pixel_case c : {pixel_case{200, 255}, {200, 128}, {40, 64}, {0, 0}, {255, 10}}) {
        SCOPED_TRACE(std::to_string(c.colour) + "/" + std::to_string(c.alpha));
        const auto over = [&](int under) {
            // Source-over blending on a grey backdrop, with 127 added to round to nearest. Colour
            // 200 at alpha 128 gives 100 over black and 227 over white; the gap of 127 leaves
            // alpha 255 - 127 = 128, and 100 * 255 / 128 returns about 199.
            const int v = (c.colour * c.alpha + under * (255 - c.alpha) + 127) / 255;
            return filled(2, {static_cast<unsigned char>(v), static_cast<unsigned char>(v),
                              static_cast<unsigned char>(v), 255});
        };
        const engine::picture back = Core::IconRenderer::RecoverAlpha(over(0), over(255));
        EXPECT_NEAR(back.rgba[3], c.alpha, 1);
        // Dividing by a small alpha magnifies the rounding: at alpha 10 one step in the black
        // drawing shifts the colour by about 25, and at alpha 0 no colour survives.
        if (c.alpha >= 64) {
            EXPECT_NEAR(back.rgba[0], c.colour, 3);
        }
    }
}

TEST(icon_layers, pngs_are_marked_srgb_and_keep_their_colour_type_and_shape) {
    for (const int channels : {3, 4}) {
        const std::vector<unsigned char> pixels(std::size_t(30) * 20 * channels, 90);
        std::vector<unsigned char> png;
        std::string error;
        const auto encoded = IconLayers::EncodeSrgbPng(pixels.data(), 30, 20, channels, png);
        ASSERT_TRUE(encoded) << encoded.error();
        // The 8-byte signature and 25-byte IHDR chunk end at 33, and four length bytes follow, so
        // the next chunk's name starts at 37. The mark must therefore come directly after IHDR.
        EXPECT_EQ(std::string(png.begin() + 37, png.begin() + 41), "sRGB");
        // Byte 25 is IHDR's colour type: 2 is RGB, 6 is RGB with alpha.
        EXPECT_EQ(png[25], channels == 3 ? 2 : 6);
        const auto decoded = engine::decode_picture(png, error);
        ASSERT_TRUE(decoded) << error;
        EXPECT_EQ(decoded->width, 30);
        EXPECT_EQ(decoded->height, 20);
    }
}

TEST(icon_layers, the_sheet_lays_groups_on_rows_of_their_own_and_shrinks_only_large_pictures) {
    const std::vector<std::vector<engine::picture>> groups = {
        {filled(512, {255, 0, 0, 255}), filled(20, {0, 255, 0, 255})},
        {filled(48, {0, 0, 255, 128})}};
    const engine::picture sheet = IconLayers::Sheet(groups);
    // 16 + 256 + 16 + 20 + 16 wide; rows of 256 and 48 with their gaps.
    EXPECT_EQ(sheet.width, 324);
    EXPECT_EQ(sheet.height, 16 + 256 + 32 + 48 + 16);
    const auto at = [&](int x, int y) {
        return &sheet.rgba[(std::size_t(y) * sheet.width + x) * 4];
    };
    EXPECT_EQ(at(100, 100)[0], 255);
    // The small picture starts at x = 288 and keeps its 20 pixels. Finding it at y = 20 shows that
    // a row aligns its pictures at the top.
    EXPECT_EQ(at(16 + 256 + 16 + 5, 20)[1], 255);
    // The blue is half transparent, so it mixes with the sheet behind it; only the order of the
    // channels is checked, not exact values.
    EXPECT_GT(at(30, 16 + 256 + 32 + 10)[2], at(30, 16 + 256 + 32 + 10)[0]);
    EXPECT_EQ(at(2, 2)[3], 255) << "the sheet is opaque";
}

}  // namespace
