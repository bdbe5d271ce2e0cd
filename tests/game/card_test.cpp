/*
 * Checks a single card's turning, fading and clicking in a small scene, with the harness stepping
 * time by fixed frames. The card rests at 0 degrees on its back and at 180 on its front; the tests
 * read that angle and the list of FinishFlip events. Time spans are chosen just before and just
 * after an expected end, so both a turn that is too fast and one that is too slow would fail.
 */
#include <gtest/gtest.h>

#include <vector>

#include "card_fixture.hpp"
#include "engine/testing/harness.hpp"

namespace {

using engine::object;

void card_scene(engine::world&, object& root) {
    test_cards::build_card(root.add_child("holder"));
}

// A static object registers the scene before main runs, so every test's SetUp can load it by name.
struct scenes {
    scenes() { engine::register_scene("card_scene", card_scene); }
} const registered;

struct card_test : ::testing::Test {
    engine::testing::harness h{320, 200, 1.0f / 60.0f};
    card* c = nullptr;
    std::vector<FlipSide> finished;
    // The scene must be loaded first, since the card exists only afterwards.
    void SetUp() override {
        h.load("card_scene");
        c = h.find("holder/card_ui")->get_component<card>();
        c->FinishFlip.subscribe([this](card&, FlipSide side) { finished.push_back(side); });
    }
    float angle() const { return c->_fade_out_go->rotation_y(); }
};

TEST_F(card_test, turns_to_the_front_in_0_4_s_and_to_the_back_in_1_2_s_snapping_to_the_end) {
    c->flipCard(FlipSide::Front);
    // At 180 degrees in 0.4 s the card turns 450 degrees a second, so it has reached about 171
    // here.
    h.advance(0.38);
    EXPECT_LT(angle(), 180.0f);
    EXPECT_TRUE(finished.empty());
    h.advance(0.05);
    EXPECT_EQ(angle(), 180.0f);
    EXPECT_EQ(finished, std::vector<FlipSide>{FlipSide::Front});
    // At 1/60 s a frame the way back lands exactly on 0, which must end the turn too.
    c->flipCard(FlipSide::Back);
    // The way back runs at 150 degrees a second, which leaves about 3 degrees after 1.18 s.
    h.advance(1.18);
    EXPECT_GT(angle(), 0.0f);
    h.advance(0.05);
    EXPECT_EQ(angle(), 0.0f);
    EXPECT_EQ(finished, (std::vector<FlipSide>{FlipSide::Front, FlipSide::Back}));
}

TEST_F(card_test, turning_to_the_side_it_rests_on_does_nothing) {
    c->flipCard(FlipSide::Back);
    h.step(5);
    EXPECT_EQ(angle(), 0.0f);
    c->flipCard(FlipSide::Front);
    h.advance(0.5);
    finished.clear();
    c->flipCard(FlipSide::Front);
    h.step(5);
    EXPECT_EQ(angle(), 180.0f);
    EXPECT_TRUE(finished.empty());
}

TEST_F(card_test, turning_back_from_halfway_raises_finish_flip_once) {
    c->flipCard(FlipSide::Front);
    h.advance(0.2);
    EXPECT_NEAR(angle(), 90.0f, 1.0f);
    c->flipCard(FlipSide::Back);
    // From about 90 degrees the way back takes 0.6 s, so 0.58 s falls just short of the end.
    h.advance(0.58);
    EXPECT_GT(angle(), 0.0f);
    h.advance(0.05);
    EXPECT_EQ(angle(), 0.0f);
    // The extra second would reveal a late event from the abandoned turn to the front.
    h.advance(1.0);
    EXPECT_EQ(finished, std::vector<FlipSide>{FlipSide::Back});
}

TEST_F(card_test, a_fade_asked_twice_during_a_turn_starts_once_after_the_turn) {
    c->flipCard(FlipSide::Front);
    h.step();
    c->FadeOut();
    c->FadeOut();
    h.advance(0.3);
    // The requests are held back while the card turns: about 0.32 s of the 0.4 s have passed and
    // no routine runs yet.
    EXPECT_EQ(h.get_world().routines().count(), 0u);
    h.advance(0.12);  // the turn ends in this stretch; the fade starts the frame after
    h.step();
    // One routine for two requests, so the second did not start another fade.
    EXPECT_EQ(h.get_world().routines().count(), 1u);
    h.advance(0.8);
    EXPECT_EQ(h.get_world().routines().count(), 0u);
    EXPECT_FALSE(c->_back->enabled);
    EXPECT_FALSE(c->_front->enabled);
    EXPECT_EQ(c->_front->get_material().get_color("_Color").a, 0.0f);
    EXPECT_NE(h.find("holder/card_ui"), nullptr);  // the card itself stays in the scene
    EXPECT_EQ(c->_filpped_to_side, FlipSide::Front);
}

TEST_F(card_test, a_click_raises_card_clicked_only_with_a_handler) {
    // The click hits the card even without a handler, but the card does not turn by itself; that
    // is left to the subscriber.
    EXPECT_TRUE(h.click(*h.find("holder/card_ui")));
    EXPECT_EQ(angle(), 0.0f);
    int clicks = 0;
    auto token = c->CardClicked.subscribe([&](card& sender) {
        EXPECT_EQ(&sender, c);
        ++clicks;
    });
    h.click(*h.find("holder/card_ui"));
    EXPECT_EQ(clicks, 1);
    c->CardClicked.unsubscribe(token);
    h.click(*h.find("holder/card_ui"));
    EXPECT_EQ(clicks, 1);
}

TEST_F(card_test, a_long_frame_never_draws_the_card_past_its_end_angle) {
    // At 450 degrees a second, a frame of 1/3 s gives 150 degrees. The next would reach 300 and
    // has to stop at 180.
    h.set_frame_dt(1.0f);  // clamped to 1/3 s: 150 degrees
    c->flipCard(FlipSide::Front);
    h.step();
    EXPECT_NEAR(angle(), 150.0f, 0.01f);
    h.step();
    EXPECT_EQ(angle(), 180.0f);
}

TEST(card, a_missing_scene_reference_is_an_error_line_not_a_crash) {
    engine::testing::harness h;
    engine::register_scene("bare_card", [](engine::world&, object& root) {
        root.add_child("c").add_component<card>();
    });
    h.load("bare_card");
    auto* c = h.find("c")->get_component<card>();
    c->flipCard(FlipSide::Front);
    c->FadeOut();
    c->PlayParti();
    c->ChangeSprite(nullptr);
    h.step(5);
    // Four calls on a card without references, and the frames after them, give one error line in
    // total, not one for each call.
    EXPECT_EQ(h.log().errors().size(), 1u);
}

}  // namespace
