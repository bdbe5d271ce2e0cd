/*
 * Checks which objects hear a pointer press, and when. A click is offered to the world's
 * colliders, which answer through on_click, and to the UI's buttons, which answer through
 * on_press; both append to one shared list, so its order shows who heard the click first. The
 * tests load the same scene in a harness, feed the pointer in window pixels and compare the list.
 * It persists between tests and has to be cleared before it is read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/collider.hpp"
#include "engine/core/world.hpp"
#include "engine/testing/harness.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"

namespace {

using engine::object;
using engine::world;

std::vector<std::string>& presses() {
    static std::vector<std::string> list;
    return list;
}

struct clickable : engine::component {
    std::string tag;
    explicit clickable(std::string t) : tag(std::move(t)) {}
    void on_click() override { presses().push_back(tag); }
};

// Both boxes cover the centre of the view, so a click there has to choose by depth: near lies at z
// 0 and far, though larger, behind it at z 5.
void press_scene(world&, object& root) {
    auto& far_box = root.add_child("far");
    far_box.set_local_position({0, 0, 5});
    far_box.add_component<engine::box_collider>(engine::vec2{400, 400});
    far_box.add_component<clickable>("far");
    auto& near_box = root.add_child("near");
    near_box.add_component<engine::box_collider>(engine::vec2{200, 200});
    near_box.add_component<clickable>("near");

    auto& ui = root.add_child("ui");
    ui.add_component<engine::canvas>(engine::canvas::scaling::one_unit_per_pixel);
    // At 4000 units square and one unit per pixel it overfills a 1280 x 720 window, so a click
    // anywhere lands on it unless the button, added after it, lies on top.
    auto& backdrop = ui.add_child("backdrop");
    backdrop.add_component<engine::ui_rect>(engine::vec2{4000, 4000});
    backdrop.add_component<engine::button>().on_press([] { presses().push_back("backdrop"); });
    auto& btn = ui.add_child("button");
    btn.set_local_position({300, 0, 0});
    btn.add_component<engine::ui_rect>(engine::vec2{100, 50});
    btn.add_component<engine::button>().on_press([] { presses().push_back("button"); });
}

struct scenes {
    scenes() { engine::register_scene("press_scene", press_scene); }
} const registered;

TEST(press, goes_to_the_nearest_world_collider_and_then_to_the_topmost_ui_target) {
    presses().clear();
    engine::testing::harness h(1280, 720);
    h.load("press_scene");
    h.click_at({640, 360});
    // One click can be heard twice, by one collider and then by one UI target; the far box and the
    // lower UI targets hear nothing.
    EXPECT_EQ(presses(), (std::vector<std::string>{"near", "backdrop"}));
    presses().clear();
    // The path starts below the scene's root. No collider lies under the button, so it is heard
    // alone.
    ASSERT_TRUE(h.click(*h.find("ui/button")));
    EXPECT_EQ(presses(), std::vector<std::string>{"button"});
}

TEST(press, skips_inactive_objects_and_disabled_canvases) {
    presses().clear();
    engine::testing::harness h(1280, 720);
    h.load("press_scene");
    // Two ways of being out of play are tried together: an inactive object, and an active one
    // whose canvas component is disabled.
    h.find("near")->set_active(false);
    h.find("ui")->get_component<engine::canvas>()->enabled = false;
    h.click_at({640, 360});
    EXPECT_EQ(presses(), std::vector<std::string>{"far"});
}

TEST(press, an_object_without_collider_or_button_takes_no_press) {
    engine::testing::harness h;
    h.load("press_scene");
    // The "ui" object carries a canvas only, so the harness has nothing on it to click and reports
    // false.
    EXPECT_FALSE(h.click(*h.find("ui")));
}

TEST(press, a_collider_seen_edge_on_takes_no_press) {
    presses().clear();
    engine::testing::harness h(1280, 720);
    h.load("press_scene");
    // With the UI and the far box gone, the turned box is the only thing left that could hear the
    // click.
    h.find("ui")->set_active(false);
    h.find("far")->set_active(false);
    // A quarter turn about the vertical axis leaves the flat box no width on screen, even though
    // the click goes through its centre.
    h.find("near")->set_local_rotation({0, 90, 0});
    h.click_at({640, 360});
    EXPECT_TRUE(presses().empty());
}

// Where the pointer goes down and comes up, frame by frame: a button fires on the release of a
// press that went down on it, while the world's colliders take the press as it goes down.
struct pointer_step {
    enum kind { down, move, up } what;
    engine::vec2 at;
    bool step_after = true;  // false: the next step comes in the same frame
};

TEST(press, a_button_fires_on_the_release_of_a_press_that_went_down_on_it) {
    using enum pointer_step::kind;
    // The canvas's origin is the window's centre, so the button at x 300 lies at 640 + 300 = 940.
    const engine::vec2 on_button{940, 360};
    // Clear of the button and of both boxes, so only the backdrop is here.
    const engine::vec2 on_backdrop{100, 100};
    const engine::vec2 on_near{640, 360};
    struct case_ {
        const char* name;
        std::vector<pointer_step> steps;
        // The complete list expected in order; empty means that nothing may fire.
        std::vector<std::string> heard;
    };
    const case_ cases[] = {
        {"down and up on it in one frame", {{down, on_button, false}, {up, on_button}}, {"button"}},
        {"held on it: nothing yet, then its release", {{down, on_button}, {move, on_button}}, {}},
        {"held, then lifted on it a frame later",
         {{down, on_button}, {move, on_button}, {up, on_button}},
         {"button"}},
        // Onto the backdrop, which fires no more than the button: it was not where the press began.
        {"slid off before the release",
         {{down, on_button}, {move, on_backdrop}, {up, on_backdrop}},
         {}},
        {"slid off, and back on before the release",
         {{down, on_button}, {move, on_backdrop}, {move, on_button}, {up, on_button}},
         {"button"}},
        {"went down elsewhere and came up on it",
         {{down, on_backdrop}, {move, on_button}, {up, on_button}},
         {}},
        {"a card takes the press as it goes down, the backdrop over it the release",
         {{down, on_near}, {move, on_near}},
         {"near"}},
        {"a release with no press", {{move, on_button}, {up, on_button}}, {}},
    };
    // Each case gets its own harness, because some end with the pointer still held down and that
    // press must not reach the next case.
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        presses().clear();
        engine::testing::harness h(1280, 720);
        h.load("press_scene");
        auto& in = h.get_world().input();
        for (const pointer_step& s : c.steps) {
            if (s.what == down) {
                in.queue_press(s.at);
            } else if (s.what == move) {
                in.queue_pointer_move(s.at);
            } else {
                // The release carries no position of its own, so the pointer is moved first to
                // where it comes up.
                in.queue_pointer_move(s.at);
                in.queue_pointer_release();
            }
            // Without a step the events stay queued and share a frame with those that follow, as
            // in the first case, where down and up arrive together.
            if (s.step_after) {
                h.step();
            }
        }
        EXPECT_EQ(presses(), c.heard);
    }
}

TEST(press, two_clicks_in_one_frame_both_count) {
    presses().clear();
    engine::testing::harness h(1280, 720);
    h.load("press_scene");
    h.find("near")->set_active(false);
    auto& in = h.get_world().input();
    // The far box, then the button, then the far box again, all before the frame begins.
    in.queue_click({640, 360});
    in.queue_click({940, 360});
    in.queue_click({600, 320});
    h.step();
    // Each click is carried through world and UI before the next one begins. The middle click
    // meets no collider, so three clicks make five entries: two, one and two.
    EXPECT_EQ(presses(),
              (std::vector<std::string>{"far", "backdrop", "button", "far", "backdrop"}));
}

TEST(press, a_press_that_went_down_in_a_scene_that_went_fires_nothing_in_the_next) {
    presses().clear();
    engine::testing::harness h(1280, 720);
    h.load("press_scene");
    auto& in = h.get_world().input();
    in.queue_press({940, 360});
    h.step();
    // The same scene is loaded again so that a button stands exactly where the press went down;
    // the release over it must still not count.
    h.load("press_scene");
    in.queue_pointer_move({940, 360});
    in.queue_pointer_release();
    h.step();
    EXPECT_TRUE(presses().empty());
}

}  // namespace
