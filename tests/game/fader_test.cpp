/*
 * Checks how Fader moves the alpha and the enabled flag of the renderers below one object, frame
 * by simulated frame. The scene is registered during static initialisation, so it is known by name
 * before the first fixture loads it. SetUp then builds the fader on the loaded holder and gives it
 * to a component there; that same component runs the fade routines, so both end with the scene.
 * The tests start a fade, advance the harness clock and read the materials back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "card_fixture.hpp"
#include "engine/testing/harness.hpp"
#include "game/Fader.hpp"

namespace {

using engine::object;

/// Owns a fader for as long as its routines run, as callers must.
struct fade_owner : engine::component {
    std::unique_ptr<Fader> fader;
    int finished = 0;
};

void fader_scene(engine::world&, object& root) {
    auto& holder = root.add_child("holder");
    holder.add_component<fade_owner>();
    test_cards::face(holder, "a", {1, 0, 0, 1}, 0);
    // Alpha 0.5 beside a's 1 shows that a fade drives the tints to one common alpha: after a
    // fade-in b stands at 1, not at its own 0.5.
    test_cards::face(holder, "b", {0, 0, 1, 0.5f}, 0);
    auto& hidden = holder.add_child("hidden");
    test_cards::face(hidden, "c", {0, 1, 0, 1}, 0);
    hidden.set_active(false);
    auto& sparks = holder.add_child("sparks");
    sparks.add_component<engine::particle_system>();  // a renderer without "_Color"
}

struct scenes {
    scenes() { engine::register_scene("fader_scene", fader_scene); }
} const registered;

struct fader_test : ::testing::Test {
    engine::testing::harness h{320, 200, 1.0f / 60.0f};
    fade_owner* owner = nullptr;
    std::vector<engine::renderer*> all;
    void SetUp() override {
        h.load("fader_scene");
        object* holder = h.find("holder");
        owner = holder->get_component<fade_owner>();
        owner->fader = std::make_unique<Fader>(*holder);
        holder->get_components_in_children(all, true);
    }
    engine::renderer& r(const char* path) {
        return *h.find(std::string("holder/") + path)->get_component<engine::renderer>();
    }
    float alpha(const char* path) { return r(path).get_material().get_color("_Color").a; }
};

TEST_F(fader_test, set_opacity_zero_switches_off_exactly_the_active_tinted_renderers) {
    owner->fader->SetOpacity(0.0f);
    EXPECT_FALSE(r("a").enabled);
    EXPECT_FALSE(r("b").enabled);
    EXPECT_TRUE(r("sparks").enabled);
    EXPECT_TRUE(r("hidden/c").enabled);  // inactive objects are not the fader's
    EXPECT_EQ(alpha("a"), 0.0f);
    EXPECT_EQ(alpha("hidden/c"), 1.0f);
}

TEST_F(fader_test, a_fade_in_from_zero_takes_its_duration_and_calls_back_once) {
    owner->fader->SetOpacity(0.0f);
    owner->start_routine(owner->fader->FadeIn(1.5f, [this] { ++owner->finished; }));
    // No frame passes between the start and this loop, so the renderers must be switched on by the
    // routine's first step, which runs inside start_routine.
    for (auto* renderer : all) {
        if (renderer->owner().active_in_hierarchy()) {
            EXPECT_TRUE(renderer->enabled);
        }
    }
    h.advance(1.4);
    EXPECT_EQ(owner->finished, 0);
    // 1.4 of 1.5 s gives about 0.933; the tolerance of 0.03 is worth 0.045 s, a little under three
    // frames.
    EXPECT_NEAR(alpha("a"), 1.4f / 1.5f, 0.03f);
    h.advance(0.15);
    EXPECT_EQ(owner->finished, 1);
    EXPECT_EQ(alpha("a"), 1.0f);
    EXPECT_EQ(alpha("b"), 1.0f);
    // Red, green and blue come from the colours cached at the first fade.
    EXPECT_EQ(r("a").get_material().get_color("_Color"), (engine::color{1, 0, 0, 1}));
    h.step(10);
    EXPECT_EQ(owner->finished, 1);
}

TEST_F(fader_test, a_fade_out_switches_every_renderer_off_including_untinted_ones) {
    owner->start_routine(owner->fader->FadeOut(0.5f, [this] { ++owner->finished; }));
    h.advance(0.6);
    EXPECT_EQ(owner->finished, 1);
    EXPECT_FALSE(r("a").enabled);
    EXPECT_FALSE(r("b").enabled);
    // Unlike SetOpacity(0), which leaves the sparks enabled, a finished fade-out also switches off
    // a renderer that has no tint to fade.
    EXPECT_FALSE(r("sparks").enabled);
    EXPECT_EQ(alpha("a"), 0.0f);
}

TEST_F(fader_test, a_fade_in_at_full_alpha_takes_one_frame) {
    h.step();  // a frame has passed, as it has whenever a component starts a fade
    // a already stands at 1, which is enough for the fade to have nothing left to wait for, though
    // b is still at 0.5.
    owner->start_routine(owner->fader->FadeIn(1.5f, [this] { ++owner->finished; }));
    EXPECT_EQ(alpha("b"), 1.0f);  // every tint set to 1 in the first step
    EXPECT_EQ(owner->finished, 0);
    h.step();
    EXPECT_EQ(owner->finished, 1);
}

TEST(fader, a_root_without_renderers_only_waits_and_calls_back) {
    engine::testing::harness h(320, 200, 0.1f);
    engine::register_scene("empty_fader", [](engine::world&, object& root) {
        root.add_child("nothing").add_component<fade_owner>();
    });
    h.load("empty_fader");
    auto* owner = h.find("nothing")->get_component<fade_owner>();
    owner->fader = std::make_unique<Fader>(owner->owner());
    // With no renderer to read, the highest alpha is 0, so the fade-in has its full 0.5 s to go:
    // five frames of 0.1 s.
    EXPECT_EQ(owner->fader->_MaxAlpha(), 0.0f);
    owner->start_routine(owner->fader->FadeIn(0.5f, [owner] { ++owner->finished; }));
    h.advance(0.7);
    EXPECT_EQ(owner->finished, 1);
}

TEST_F(fader_test, a_scene_load_during_a_fade_stops_it_without_touching_freed_renderers) {
    owner->start_routine(owner->fader->FadeOut(1.0f));
    h.step(3);
    h.get_world().load_scene("fader_scene");
    h.step(3);  // the old fade is gone with its owner; the new scene runs on
    // The scene starts no routine itself, so a count above 0 would be the old fade still running.
    EXPECT_EQ(h.get_world().routines().count(), 0u);
}

}  // namespace
