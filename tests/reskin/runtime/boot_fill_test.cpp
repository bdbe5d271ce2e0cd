/*
 * Checks the colour fill done at boot and the components that put a picture slot on a sprite
 * renderer. Two tests empty the slots, run the fill and compare: the first against a written list
 * of slots and defaults, the second by walking the table of slots. The third fills picture slots,
 * loads a scene of three renderers and checks that nothing but the sprite changed, then loads it
 * again with unusable slots. The slots are static, so each test empties them at its start and
 * again at its end.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <variant>

#include "assets/generated_reskinData.hpp"
#include "engine/formats/html_color.hpp"
#include "engine/render/sprite_renderer.hpp"
#include "engine/testing/harness.hpp"
#include "reskin/runtime/RunTimeReskinData.hpp"
#include "reskin/runtime/sprite_applier.hpp"
#include "reskin/runtime/updateReskinData.hpp"
#include "tests/reskin/tree_look.hpp"

namespace {

engine::color parsed(const char* text) {
    return engine::parse_html_color(text).value;
}

TEST(boot_fill, every_colour_slot_takes_the_default_of_its_own_name_and_no_picture_is_touched) {
    clear_reskin_slots();
    updateReskinData();
    using R = RunTimeReskinData;
    using G = generated_reskinData;
    // The slot is held by reference, so a case reads the static slot itself and not a copy. The
    // name serves the failure message.
    struct pair_case {
        const char* name;
        const engine::optional_color& slot;
        const char* generated;
    };
    // Sets each slot beside the default of the same name, so a fill that crossed two slots fails
    // here, unless both defaults are the same text. The run against ten distinct colours covers
    // that case.
    const pair_case pairs[] = {
        {"MemmoryGameColor", R::MemmoryGameColor, G::MemmoryGameColor},
        {"Level6BackCardColor", R::Level6BackCardColor, G::Level6BackCardColor},
        {"Level12BackCardColor", R::Level12BackCardColor, G::Level12BackCardColor},
        {"Level20BackCardColor", R::Level20BackCardColor, G::Level20BackCardColor},
        {"ScoringColor", R::ScoringColor, G::ScoringColor},
        {"WonTextColor", R::WonTextColor, G::WonTextColor},
        {"EasyBtnColor", R::EasyBtnColor, G::EasyBtnColor},
        {"MediumBtnColor", R::MediumBtnColor, G::MediumBtnColor},
        {"HardBtnColor", R::HardBtnColor, G::HardBtnColor},
        {"CardBackgroundColor", R::CardBackgroundColor, G::CardBackgroundColor},
    };
    for (const pair_case& p : pairs) {
        EXPECT_TRUE(p.slot.has_value) << p.name;
        EXPECT_EQ(p.slot.value, parsed(p.generated)) << p.name;
        // The colour the tree's header spells, decoded apart from the parser: whichever look
        // the tree holds, the slot carries its channels.
        EXPECT_EQ(p.slot.value, tree_look::colour_of(p.generated)) << p.name << " " << p.generated;
    }
    // Pictures have no generated default, so the five slots of the game record and the four of the
    // icon record must still be empty after the fill.
    for (const engine::sprite_ptr* picture :
         {&R::BackgroundSprite, &R::ScoreBackground, &R::RateUsBackground, &R::YouWonBackground,
          &R::CardBackStamp, &IconRunTimeData::TopLeftdSprite, &IconRunTimeData::TopRightSprite,
          &IconRunTimeData::BottomRightSprite, &IconRunTimeData::BottomLeftSprite}) {
        EXPECT_TRUE(engine::is_empty(*picture));
    }
    EXPECT_FALSE(R::Cards.has_value());
    // These have the same type as the filled colour slots but belong to the icon record, which the
    // fill must leave alone.
    for (const engine::optional_color* icon :
         {&IconRunTimeData::TopLeftColor, &IconRunTimeData::TopRightColor,
          &IconRunTimeData::BottomRightColor, &IconRunTimeData::BottomLeftColor}) {
        EXPECT_FALSE(icon->has_value);
    }
    clear_reskin_slots();
}

// Read from the slots' table, so that a row added there is checked here with nothing to add.
TEST(boot_fill, fills_every_colour_row_of_the_game_record_and_leaves_every_other_slot_empty) {
    clear_reskin_slots();
    updateReskinData();
    std::size_t filled = 0;
    for (const reskin_slot_storage& s : reskin_slot_storages()) {
        // get_if gives null when the row holds another kind of slot. A row therefore counts as
        // filled at boot only if it is a colour and belongs to the game record.
        const auto* colour = std::get_if<engine::optional_color*>(&s.target);
        const bool boot_filled = colour != nullptr && s.record == "RunTimeReskinData";
        const bool empty = std::visit(
            [](auto* slot) {
                using slot_type = std::remove_pointer_t<decltype(slot)>;
                // The choice is made at compile time for each slot type: a colour is empty when
                // its flag is off, and every other type when it tests false.
                if constexpr (std::is_same_v<slot_type, engine::optional_color>) {
                    return !slot->has_value;
                } else {
                    return !*slot;
                }
            },
            s.target);
        // Works in both directions: a game colour left empty fails, and so does any other slot
        // that got a value.
        EXPECT_EQ(!empty, boot_filled) << s.record << "::" << s.field;
        filled += boot_filled ? 1 : 0;
    }
    // Without the count, the loop would also pass on a table that had lost its colour rows.
    EXPECT_EQ(filled, 10u);
    clear_reskin_slots();
}

// One object per sprite applier, each built with its own picture, tint, size and draw order.
void applier_scene(engine::world&, engine::object& root) {
    // Returns the renderer so that the caller can go on to its owner and attach the applier. The
    // draw order also sets the width, for example order 2 gives a size of 20 by 7, so a mix-up
    // between objects shows.
    auto add = [&root](const char* name, int order) -> engine::sprite_renderer& {
        auto& o = root.add_child(name);
        auto& r = o.add_component<engine::sprite_renderer>(
            engine::make_solid_sprite(2, 2, engine::white, std::string("built_") + name), order);
        r.size = engine::vec2{static_cast<float>(order) * 10.0f, 7.0f};
        // A tint other than white, so an applier that reset the material would be noticed.
        r.get_material().set_color("_Color", {0.2f, 0.4f, 0.6f, 0.8f});
        return r;
    };
    add("background", 1).owner().add_component<MBBGReskin>();
    add("score", 2).owner().add_component<MBScoreBGReskin>();
    add("stamp", 3).owner().add_component<MBCardUIStampReskin>();
}

// Registers the scene during static initialisation, before the test loads it by name.
struct registered_scene {
    registered_scene() { engine::register_scene("sprite_appliers", applier_scene); }
} const registered;

TEST(sprite_appliers, each_puts_only_its_own_slot_on_its_renderer_and_keeps_the_rest) {
    clear_reskin_slots();
    // The slots are filled before the load, since the appliers read them while the scene is
    // loaded. Three different names show whether an applier took another one's slot.
    RunTimeReskinData::BackgroundSprite = engine::make_solid_sprite(2, 2, engine::white, "bg");
    RunTimeReskinData::ScoreBackground = engine::make_solid_sprite(2, 2, engine::white, "plate");
    RunTimeReskinData::CardBackStamp = engine::make_solid_sprite(2, 2, engine::white, "paw");
    engine::testing::harness h;
    ASSERT_TRUE(h.load("sprite_appliers"));
    struct applier_case {
        const char* object;
        const char* picture;
        int order;
    };
    // For the score object this expects the picture "plate", order 2, size 20 by 7 and the built
    // tint: the picture comes from the slot, the rest from the scene.
    for (const applier_case c :
         {applier_case{"background", "bg", 1}, applier_case{"score", "plate", 2},
          applier_case{"stamp", "paw", 3}}) {
        SCOPED_TRACE(c.object);
        const auto& r = *h.find(c.object)->get_component<engine::sprite_renderer>();
        EXPECT_EQ(r.get_sprite()->name(), c.picture);
        EXPECT_EQ(r.order, c.order);
        EXPECT_EQ(r.size, (engine::vec2{static_cast<float>(c.order) * 10.0f, 7.0f}));
        EXPECT_EQ(r.mat.get_color("_Color"), (engine::color{0.2f, 0.4f, 0.6f, 0.8f}));
    }

    // An empty slot and a slot whose picture was destroyed both leave the built picture.
    RunTimeReskinData::BackgroundSprite = nullptr;
    // Destroys the sprite but does not reset the slot, so a plain null check in the applier would
    // not be enough to keep the built picture.
    RunTimeReskinData::ScoreBackground->destroy();
    ASSERT_TRUE(h.load("sprite_appliers"));
    auto sprite_name = [&](const char* object) {
        return h.find(object)->get_component<engine::sprite_renderer>()->get_sprite()->name();
    };
    EXPECT_EQ(sprite_name("background"), "built_background");
    EXPECT_EQ(sprite_name("score"), "built_score");
    // The third slot is still good and acts as the control: the second load does apply pictures.
    EXPECT_EQ(sprite_name("stamp"), "paw");
    clear_reskin_slots();
}

}  // namespace
