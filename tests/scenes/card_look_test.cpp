#include <gtest/gtest.h>

#include "engine/render/resources.hpp"
#include "engine/testing/harness.hpp"
#include "game/card.hpp"
#include "scenes/card_template.hpp"

namespace {

/// A front picture that tells left from right: red on the left half, blue on the right.
engine::sprite_ptr left_red_right_blue() {
    const int n = 64;
    std::vector<unsigned char> px(static_cast<std::size_t>(n) * n * 4);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            unsigned char* p = &px[(static_cast<std::size_t>(y) * n + x) * 4];
            p[0] = x < n / 2 ? 255 : 0;
            p[2] = x < n / 2 ? 0 : 255;
            p[3] = 255;
        }
    }
    return engine::make_sprite(n, n, std::move(px), "halves");
}

struct rgb {
    int r, g, b;
};

rgb pixel(const engine::picture& pic, int x, int y) {
    const unsigned char* p = &pic.rgba[(static_cast<std::size_t>(y) * pic.width + x) * 4];
    return {p[0], p[1], p[2]};
}

struct scenes_registered {
    scenes_registered() {
        engine::register_scene("one_card", [](engine::world&, engine::object& root) {
            scenes::build_card_holder(root, "holder", {0.0f, 0.0f}, 1.0f);
        });
    }
} const registered;

TEST(card_look, a_resting_card_shows_its_back_and_a_turned_card_its_front_unmirrored) {
    engine::resources::set_data_path(MEMORY_SOURCE_ASSETS);
    engine::testing::harness h(1280, 720);
    ASSERT_TRUE(h.load("one_card"));
    auto* c = h.find("holder/card_ui")->get_component<card>();
    c->ChangeSprite(left_red_right_blue());
    c->_back->get_material().set_color("_Color", {0.0f, 0.8f, 0.0f, 1.0f});

    // 1280 × 720 shows the 2048 × 1000 design at 0.625 pixels a unit; the card's centre is the
    // window's, and its picture spans about ±60 pixels.
    const engine::picture back = h.capture();
    const rgb back_left = pixel(back, 640 - 30, 360), back_right = pixel(back, 640 + 30, 360);
    EXPECT_FALSE(back_left.r > 200 && back_left.b < 60);  // no picture: the stamp on the back
    EXPECT_FALSE(back_right.b > 200 && back_right.r < 60);
    const rgb tinted = pixel(back, 640 - 64, 360);  // beside the stamp, on the tinted back
    EXPECT_GT(tinted.g, 100);
    EXPECT_LT(tinted.r, 60);

    c->flipCard(FlipSide::Front);
    h.advance(0.5);
    ASSERT_EQ(c->_fade_out_go->rotation_y(), 180.0f);
    const engine::picture front = h.capture();
    const rgb left = pixel(front, 640 - 30, 360), right = pixel(front, 640 + 30, 360);
    EXPECT_GT(left.r, 200);
    EXPECT_LT(left.b, 60);
    EXPECT_GT(right.b, 200);
    EXPECT_LT(right.r, 60);
}

TEST(card_look, halfway_through_its_turn_the_card_is_edge_on) {
    engine::resources::set_data_path(MEMORY_SOURCE_ASSETS);
    engine::testing::harness h(1280, 720);
    h.load("one_card");
    auto* c = h.find("holder/card_ui")->get_component<card>();
    c->_fade_out_go->set_local_rotation({0.0f, 90.0f, 0.0f});
    const engine::picture pic = h.capture();
    const rgb off_centre = pixel(pic, 640 - 40, 360);
    EXPECT_EQ(off_centre.r + off_centre.g + off_centre.b, 0);  // nothing drawn but the clear colour
}

}  // namespace
