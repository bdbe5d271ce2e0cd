/*
 * Checks that a frame's signature, a 64-bit value drawn from its draw calls, stays equal for equal
 * calls and differs once a texture, its pixels or one number in a call does. The signature object
 * takes draw calls as a painter would and can also keep them, to replay into another painter;
 * call_log is such a painter and turns calls into strings. Values are compared with each other and
 * not with fixed constants, so the way they are computed may change without touching the tests.
 */
#include "engine/render/frame_signature.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/render/texture.hpp"

namespace {

// Signs a new frame holding one fixed draw, so two results can differ only through the texture
// passed in.
std::uint64_t signature_of_drawing(const engine::texture& tex) {
    engine::frame_signature signature(64, 64);
    signature.draw_texture(tex, {0, 0, 2, 2}, {2, 2}, {0.5f, 0.5f}, engine::affine2d{},
                           engine::color{1, 1, 1, 1});
    return signature.value();
}

TEST(frame_signature, a_texture_made_where_a_freed_one_was_draws_a_new_signature) {
    // The optional puts the second texture at the very address of the first.
    std::optional<engine::texture> slot;
    slot.emplace(2, 2, std::vector<unsigned char>(16, 10));
    const std::uint64_t first = signature_of_drawing(*slot);
    const engine::texture* first_address = &*slot;
    slot.reset();
    slot.emplace(2, 2, std::vector<unsigned char>(16, 200));
    // Guards the premise: at another address, a signature built from addresses alone would also
    // pass the check below.
    ASSERT_EQ(&*slot, first_address);
    EXPECT_NE(signature_of_drawing(*slot), first);
}

TEST(frame_signature, the_same_texture_signs_alike_until_its_pixels_change) {
    engine::texture tex(2, 2, std::vector<unsigned char>(16, 10));
    const std::uint64_t before = signature_of_drawing(tex);
    EXPECT_EQ(signature_of_drawing(tex), before);
    tex.set_pixel(0, 0, engine::color{1, 0, 0, 1});
    tex.apply();
    EXPECT_NE(signature_of_drawing(tex), before);
}

}  // namespace

namespace {

/// Notes each call it gets: which texture (by its width) or "fill", and the tint's alpha.
struct call_log final : engine::painter {
    std::vector<std::string> calls;
    void draw_texture(const engine::texture& tex, engine::rect, engine::vec2, engine::vec2,
                      const engine::affine2d&, engine::color tint) override {
        // The cast cuts the alpha to a whole number, so 0 and 1 read apart but 0.5 would be logged
        // as 0.
        calls.push_back("texture " + std::to_string(tex.width()) + " alpha " +
                        std::to_string(static_cast<int>(tint.a)));
    }
    void fill_rect(engine::vec2, engine::vec2, const engine::affine2d&, engine::color) override {
        calls.push_back("fill");
    }
    int width() const override { return 64; }
    int height() const override { return 64; }
};

TEST(frame_signature, a_kept_frame_replays_every_call_in_order_and_signs_the_same) {
    const engine::texture small(2, 2, std::vector<unsigned char>(16, 10));
    const engine::texture large(4, 4, std::vector<unsigned char>(64, 10));
    const engine::affine2d m{2, 0, 0, -2, 10, 20};
    engine::frame_signature kept(64, 64);
    for (int frame = 0; frame < 2; ++frame) {  // a second frame replaces the first's calls
        kept.reset(64, 64, true);
        kept.draw_texture(small, {0, 0, 2, 2}, {2, 2}, {0.5f, 0.5f}, m, engine::color{1, 1, 1, 0});
        kept.fill_rect({3, 3}, {0, 0}, m, engine::color{1, 0, 0, 1});
        kept.draw_texture(large, {0, 0, 4, 4}, {4, 4}, {0.5f, 0.5f}, m, engine::color{1, 1, 1, 1});
    }
    call_log log;
    kept.replay(log);
    // The clear draw is replayed too: it uploads a picture sent ahead of the frame showing it.
    EXPECT_EQ(log.calls,
              (std::vector<std::string>{"texture 2 alpha 0", "fill", "texture 4 alpha 1"}));
    engine::frame_signature again(64, 64);
    kept.replay(again);
    // Catches a kept argument that call_log does not note, such as the matrix or the source
    // rectangle.
    EXPECT_EQ(again.value(), kept.value());

    kept.reset(64, 64, false);
    // Drawn so that the empty replay shows two things: the three calls kept before are gone, and
    // this new one was not kept.
    kept.fill_rect({3, 3}, {0, 0}, m, engine::color{1, 0, 0, 1});
    call_log none;
    kept.replay(none);
    EXPECT_TRUE(none.calls.empty()) << "a frame signed without keeping its calls replays nothing";
}

TEST(frame_signature, one_number_changed_anywhere_in_a_frame_changes_its_signature) {
    const engine::texture tex(2, 2, std::vector<unsigned char>(16, 10));
    // Signs 20 draws and can nudge one number in each of three: the x offset in draw 3, the source
    // width in draw 7 and the alpha in draw 19, the last. A nudge of 0 changes nothing.
    auto sign = [&tex](float nudge_x, float nudge_tint, float nudge_source) {
        engine::frame_signature s(64, 64);
        for (int i = 0; i < 20; ++i) {
            s.draw_texture(tex, {0, 0, 2 + (i == 7 ? nudge_source : 0.0f), 2}, {2, 2}, {0.5f, 0.5f},
                           engine::affine2d{1, 0, 0, -1, 10.0f * i + (i == 3 ? nudge_x : 0.0f), 5},
                           engine::color{1, 1, 1, 1.0f - (i == 19 ? nudge_tint : 0.0f)});
        }
        return s.value();
    };
    const std::uint64_t base = sign(0, 0, 0);
    EXPECT_EQ(sign(0, 0, 0), base);
    // Draw 3 sits at x = 30, where neighbouring floats are about 0.000002 apart, so 0.0001 is not
    // lost in the addition.
    EXPECT_NE(sign(1e-4f, 0, 0), base);
    EXPECT_NE(sign(0, 1.0f / 255.0f, 0), base);
    EXPECT_NE(sign(0, 0, 1), base);
}

}  // namespace
