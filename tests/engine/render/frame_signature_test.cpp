#include "engine/render/frame_signature.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/render/texture.hpp"

namespace {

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
