#include "engine/render/sprite_renderer.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/render/frame_signature.hpp"

namespace {

struct draw_log final : engine::painter {
    std::vector<float> alphas;
    void draw_texture(const engine::texture&, engine::rect, engine::vec2, engine::vec2,
                      const engine::affine2d&, engine::color tint) override {
        alphas.push_back(tint.a);
    }
    void fill_rect(engine::vec2, engine::vec2, const engine::affine2d&, engine::color) override {}
    int width() const override { return 64; }
    int height() const override { return 64; }
};

struct scenes {
    scenes() {
        engine::register_scene("one_face", [](engine::world&, engine::object& root) {
            root.add_child("face").add_component<engine::sprite_renderer>(
                engine::make_solid_sprite(4, 4, engine::white, "face"));
        });
    }
} const registered;

// A card's face turned away is not seen, but its picture goes to the back-end all the same (a
// clear draw), so that the turn that shows it does not upload it mid-animation; the clear draw
// leaves the window's frame signature as it is.
TEST(sprite_renderer, a_face_turned_away_is_sent_ahead_unseen) {
    engine::world w;
    w.set_screen_size(64, 64);
    ASSERT_TRUE(w.load_scene_now("one_face"));
    w.step(1.0f / 60.0f, nullptr);
    engine::object& face = *w.scene_root().find("face");
    const auto drawn = [&w] {
        draw_log log;
        w.update_transforms();
        w.draw_all(log);
        engine::frame_signature signature(64, 64);
        w.draw_all(signature);
        return std::make_pair(log.alphas, signature.value());
    };
    const auto [facing, facing_signature] = drawn();
    EXPECT_EQ(facing, std::vector<float>{1.0f});
    face.set_local_rotation({0.0f, 180.0f, 0.0f});
    const auto [away, away_signature] = drawn();
    EXPECT_EQ(away, std::vector<float>{0.0f});
    face.set_active(false);
    const auto [hidden, hidden_signature] = drawn();
    EXPECT_TRUE(hidden.empty()) << "an inactive face is not sent";
    EXPECT_EQ(away_signature, hidden_signature);
    EXPECT_NE(facing_signature, away_signature);
}

}  // namespace
