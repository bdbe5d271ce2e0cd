// Built with the generated defaults of props.json beside this file in place of the tree's: the
// boot fill tests run once more against a look of ten distinct colours, none the shipped one.
#include <gtest/gtest.h>

#include "assets/generated_reskinData.hpp"
#include "reskin/runtime/RunTimeReskinData.hpp"
#include "reskin/runtime/updateReskinData.hpp"

namespace {

constexpr engine::color rgba(int r, int g, int b, int a) {
    return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
            static_cast<float>(b) / 255.0f, static_cast<float>(a) / 255.0f};
}

TEST(other_look, the_header_holds_the_fixture_look_and_not_the_shipped_one) {
    // Were the tree's header compiled in instead, every boot fill test here would prove
    // nothing new.
    EXPECT_STREQ(generated_reskinData::MemmoryGameColor, "#102030FF");
    EXPECT_STREQ(generated_reskinData::HardBtnColor, "#c0306080");
    EXPECT_STREQ(generated_reskinData::WonTextColor, "#E0A000");
}

TEST(other_look, each_colour_slot_takes_its_own_distinct_default) {
    clear_reskin_slots();
    updateReskinData();
    using R = RunTimeReskinData;
    const struct {
        const char* name;
        const engine::optional_color& slot;
        engine::color expected;
    } cases[] = {
        {"MemmoryGameColor", R::MemmoryGameColor, rgba(0x10, 0x20, 0x30, 0xFF)},
        {"EasyBtnColor", R::EasyBtnColor, rgba(0x20, 0x40, 0xC0, 0xFF)},
        {"MediumBtnColor", R::MediumBtnColor, rgba(0x30, 0xA0, 0x50, 0xFF)},
        {"HardBtnColor", R::HardBtnColor, rgba(0xC0, 0x30, 0x60, 0x80)},
        {"WonTextColor", R::WonTextColor, rgba(0xE0, 0xA0, 0x00, 0xFF)},
        {"ScoringColor", R::ScoringColor, rgba(0x40, 0x50, 0x60, 0xFF)},
        {"CardBackgroundColor", R::CardBackgroundColor, rgba(0xF0, 0xE0, 0xD0, 0xFF)},
        {"Level6BackCardColor", R::Level6BackCardColor, rgba(0x60, 0x70, 0xA0, 0xFF)},
        {"Level12BackCardColor", R::Level12BackCardColor, rgba(0x80, 0x90, 0xB0, 0xFF)},
        {"Level20BackCardColor", R::Level20BackCardColor, rgba(0xA0, 0xB0, 0xC0, 0xFF)},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.slot.has_value) << c.name;
        EXPECT_EQ(c.slot.value, c.expected) << c.name;
    }
    clear_reskin_slots();
}

}  // namespace
