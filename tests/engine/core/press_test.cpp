/*
 * Checks which targets receive a click when world colliders and canvas buttons overlap on screen.
 * press_scene builds the overlapping targets, the harness loads that scene by its registered name
 * and clicks, and each target hit appends its tag to one shared list. The tests compare that list,
 * order included. It outlives a single test, so a test that reads it must clear it first.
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

void press_scene(world&, object& root) {
    auto& far_box = root.add_child("far");
    // Five units behind near, which stays at z 0. The larger box covers the same centre point, so
    // both colliders compete for one click.
    far_box.set_local_position({0, 0, 5});
    far_box.add_component<engine::box_collider>(engine::vec2{400, 400});
    far_box.add_component<clickable>("far");
    auto& near_box = root.add_child("near");
    near_box.add_component<engine::box_collider>(engine::vec2{200, 200});
    near_box.add_component<clickable>("near");

    auto& ui = root.add_child("ui");
    ui.add_component<engine::canvas>(engine::canvas::scaling::one_unit_per_pixel);
    auto& backdrop = ui.add_child("backdrop");
    // Larger than the 1280 by 720 screen, so a click at the centre meets it; the button sits 300
    // to the side, out of that click's way.
    backdrop.add_component<engine::ui_rect>(engine::vec2{4000, 4000});
    backdrop.add_component<engine::button>().on_press([] { presses().push_back("backdrop"); });
    auto& btn = ui.add_child("button");
    btn.set_local_position({300, 0, 0});
    btn.add_component<engine::ui_rect>(engine::vec2{100, 50});
    btn.add_component<engine::button>().on_press([] { presses().push_back("button"); });
}

// The constructor runs during static initialisation, so the scene name is known before a test body
// calls load.
struct scenes {
    scenes() { engine::register_scene("press_scene", press_scene); }
} const registered;

TEST(press, goes_to_the_nearest_world_collider_and_then_to_the_topmost_ui_target) {
    presses().clear();
    engine::testing::harness h(1280, 720);
    h.load("press_scene");
    h.click_at({640, 360});
    // One click yields two presses, world first and UI second; far gets none because near lies in
    // front of it.
    EXPECT_EQ(presses(), (std::vector<std::string>{"near", "backdrop"}));
    presses().clear();
    ASSERT_TRUE(h.click(*h.find("ui/button")));
    EXPECT_EQ(presses(), std::vector<std::string>{"button"});
}

TEST(press, skips_inactive_objects_and_disabled_canvases) {
    presses().clear();
    engine::testing::harness h(1280, 720);
    h.load("press_scene");
    h.find("near")->set_active(false);
    h.find("ui")->get_component<engine::canvas>()->enabled = false;
    h.click_at({640, 360});
    EXPECT_EQ(presses(), std::vector<std::string>{"far"});
}

TEST(press, an_object_without_collider_or_button_takes_no_press) {
    engine::testing::harness h;
    h.load("press_scene");
    EXPECT_FALSE(h.click(*h.find("ui")));
}

TEST(press, a_collider_seen_edge_on_takes_no_press) {
    presses().clear();
    engine::testing::harness h(1280, 720);
    h.load("press_scene");
    h.find("ui")->set_active(false);
    h.find("far")->set_active(false);
    // A quarter turn about y leaves the flat box no width on screen. With ui and far inactive,
    // only near could have added an entry.
    h.find("near")->set_local_rotation({0, 90, 0});
    h.click_at({640, 360});
    EXPECT_TRUE(presses().empty());
}

}  // namespace
