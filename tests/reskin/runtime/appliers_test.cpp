/*
 * Loads small scenes through the test harness and reads back the pictures and colours that the
 * reskin components put on them. The fixture writes ten tiny pictures to a temporary folder, makes
 * it the engine's data path and resets the static state the components read: the next-picture
 * index and the card back slot. A test may then change that state, and it has to do so before
 * loading, because the components apply their look during the load. The last test needs no scene
 * and calls the colour fill directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "assets/generated_reskinData.hpp"
#include "engine/formats/html_color.hpp"
#include "engine/formats/picture.hpp"
#include "engine/render/resources.hpp"
#include "engine/render/sprite_renderer.hpp"
#include "engine/testing/harness.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "reskin/runtime/MBFeatureCard.hpp"
#include "reskin/runtime/RunTimeReskinData.hpp"
#include "reskin/runtime/sprite_applier.hpp"
#include "reskin/runtime/updateReskinData.hpp"
#include "tests/reskin/tree_look.hpp"

namespace {

namespace fs = std::filesystem;

// Builds three cards, a title and a stamp. Each card gets its three child images wired into its
// own fields, and the stamp sits outside the canvas with a plain sprite renderer.
void feature_scene(engine::world&, engine::object& root) {
    auto& ui = root.add_child("ui");
    ui.add_component<engine::canvas>();
    for (int i = 0; i < 3; ++i) {
        auto& o = ui.add_child("feature_" + std::to_string(i));
        auto& f = o.add_component<MBFeatureCard>();
        // Each slot is the address of a field of the card, so the assignment at the end of the
        // loop body links the card to the child image just made. The first pair spells its type
        // and the other two take theirs from it.
        for (auto [name, slot] : {std::pair{"edge", &f.Edge}, {"bg", &f.BG}, {"pic", &f.Pic}}) {
            auto& part = o.add_child(name);
            part.add_component<engine::ui_rect>();
            *slot = &part.add_component<engine::image>();
        }
    }
    auto& title = ui.add_child("title");
    title.add_component<engine::ui_rect>();
    title.add_component<engine::image>();
    title.add_component<MBFeatureText>();

    auto& stamp = root.add_child("stamp");
    // The built sprite carries a name of its own, so a test can tell a kept sprite from a replaced
    // one.
    stamp.add_component<engine::sprite_renderer>(
        engine::make_solid_sprite(2, 2, engine::white, "own"));
    stamp.add_component<MBCardUIStampReskin>();
}

// The constructor of the static object registers the scene during static initialisation, before a
// test asks for it by name.
struct scenes {
    scenes() { engine::register_scene("feature_scene", feature_scene); }
} const registered;

struct appliers_test : ::testing::Test {
    fs::path root;
    void SetUp() override {
        // The process id and the test name together keep tests that run at the same time out of
        // each other's folders.
        root = fs::temp_directory_path() /
               ("memory_appliers_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(root / "Resources" / "cards_front");
        for (int i = 0; i < 10; ++i) {
            // 2 x 2 pixels at four bytes each make the 16 bytes. The value i in each byte gives
            // every picture its own content.
            engine::picture pic{2, 2,
                                std::vector<unsigned char>(16, static_cast<unsigned char>(i))};
            std::vector<unsigned char> png;
            std::string error;
            engine::encode_png(pic, png, error);
            // The names run from 00 to 09, and the tests expect them back as sprite names. The
            // temporary stream closes at the end of the statement, so the file is complete before
            // the next one starts.
            std::ofstream(root / "Resources" / "cards_front" / ("0" + std::to_string(i) + ".png"),
                          std::ios::binary)
                .write(reinterpret_cast<const char*>(png.data()),
                       static_cast<std::streamsize>(png.size()));
        }
        // Cache, data path, index and slot outlive a single test. A filled cache could serve
        // pictures of a folder that is already gone, and an index left over would shift the
        // expected names.
        engine::resources::clear_cache();
        engine::resources::set_data_path(root);
        MBFeatureCard::index = 0;
        RunTimeReskinData::CardBackStamp = nullptr;
    }
    void TearDown() override {
        engine::resources::clear_cache();
        fs::remove_all(root);
    }
    // Gives an empty string when the image has no sprite, so a missing picture can be compared
    // like a name.
    std::string picture_of(engine::testing::harness& h, int i) {
        const auto& s = h.find("ui/feature_" + std::to_string(i) + "/pic")
                            ->get_component<engine::image>()
                            ->get_sprite();
        return s ? s->name() : "";
    }
};

TEST_F(appliers_test, feature_cards_take_the_next_pictures_and_continue_across_loads) {
    engine::testing::harness h;
    h.load("feature_scene");
    EXPECT_EQ(picture_of(h, 0), "00");
    EXPECT_EQ(picture_of(h, 1), "01");
    EXPECT_EQ(picture_of(h, 2), "02");
    EXPECT_EQ(h.find("ui/feature_1/edge")->get_component<engine::image>()->get_color(),
              engine::parse_html_color(generated_reskinData::Level6BackCardColor).value);
    EXPECT_EQ(h.find("ui/feature_1/bg")->get_component<engine::image>()->get_color(),
              engine::parse_html_color(generated_reskinData::CardBackgroundColor).value);
    EXPECT_EQ(h.find("ui/title")->get_component<engine::image>()->get_color(),
              engine::parse_html_color(generated_reskinData::MemmoryGameColor).value);
    // The index is static and stands at 3 after the first load, so the newly built cards take 03,
    // 04 and 05.
    h.load("feature_scene");
    EXPECT_EQ(picture_of(h, 0), "03");
    EXPECT_EQ(picture_of(h, 2), "05");
}

TEST_F(appliers_test, feature_cards_past_the_last_picture_start_again_from_the_first) {
    // Index 9 is the last of the ten pictures: the first card takes 09 and the second wraps round
    // to 00.
    MBFeatureCard::index = 9;
    engine::testing::harness h;
    h.load("feature_scene");
    EXPECT_EQ(picture_of(h, 0), "09");
    EXPECT_EQ(picture_of(h, 1), "00");
}

TEST_F(appliers_test, feature_cards_without_pictures_log_an_error_and_set_nothing) {
    // The folder has to go before the load, which is when the cards look for pictures. Three cards
    // give three errors in all, and the edge staying white shows that a card without a picture
    // skips its colours too.
    fs::remove_all(root / "Resources" / "cards_front");
    engine::testing::harness h;
    h.load("feature_scene");
    EXPECT_EQ(picture_of(h, 0), "");
    EXPECT_EQ(h.log().errors().size(), 3u);
    EXPECT_EQ(h.find("ui/feature_0/edge")->get_component<engine::image>()->get_color(),
              engine::white);
}

TEST_F(appliers_test, a_sprite_applier_sets_a_filled_slot_and_leaves_an_empty_one) {
    engine::testing::harness h;
    h.load("feature_scene");
    // Looks the object up on each call, because a second load builds the scene anew and a
    // component held from the first would be out of date.
    auto sprite_of = [&] {
        return h.find("stamp")->get_component<engine::sprite_renderer>()->get_sprite();
    };
    EXPECT_EQ(sprite_of()->name(), "own");
    RunTimeReskinData::CardBackStamp = engine::make_solid_sprite(2, 2, engine::white, "picked");
    h.load("feature_scene");
    EXPECT_EQ(sprite_of()->name(), "picked");
    RunTimeReskinData::CardBackStamp = nullptr;
}

TEST(update_reskin_data, fills_empty_colour_slots_with_the_shipped_defaults_and_keeps_set_ones) {
    RunTimeReskinData::ScoringColor = {};
    // This slot counts as set, and its grey must come through the fill unchanged, while the
    // emptied slot above takes its default.
    RunTimeReskinData::WonTextColor = {true, {0.5f, 0.5f, 0.5f, 1.0f}};
    updateReskinData();
    EXPECT_TRUE(RunTimeReskinData::ScoringColor.has_value);
    EXPECT_EQ(RunTimeReskinData::ScoringColor.value,
              tree_look::colour_of(generated_reskinData::ScoringColor))
        << generated_reskinData::ScoringColor;
    EXPECT_EQ(RunTimeReskinData::WonTextColor.value, (engine::color{0.5f, 0.5f, 0.5f, 1.0f}));
}

}  // namespace
