/*
 * Checks that a scene load demanded at once from inside a component's hook is put off until the
 * frame ends, so the running component is not destroyed under its own feet. Each case stores its
 * hook in g_hook, and busy_scene passes it to an impatient component, which calls load_scene_now
 * from that hook. The test then steps the world and reads the active scene, the error log and the
 * busy flag.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/collider.hpp"
#include "engine/core/world.hpp"
#include "engine/testing/harness.hpp"

namespace {

using engine::object;
using engine::world;

enum class hook { awake, start, update, click, routine, destroy };

/// Loads a scene at once from inside one of its own hooks: the call a loop must survive.
struct impatient : engine::component {
    hook when;
    std::vector<std::string>* seen;
    impatient(hook h, std::vector<std::string>* s) : when(h), seen(s) {}

    void leave() { get_world().load_scene_now("busy_target"); }
    void awake() override {
        if (when == hook::awake) {
            leave();
        }
    }
    void start() override {
        if (when == hook::start) {
            leave();
        }
        if (when == hook::routine) {
            // The routine waits a frame first, so its load is asked for when it is resumed and not
            // from within start().
            start_routine(later());
        }
    }
    void update() override {
        if (when == hook::update) {
            leave();
        }
        // Touching the component after the call shows a use after free under the sanitizers.
        seen->push_back("update after");
    }
    void on_click() override {
        if (when == hook::click) {
            leave();
        }
    }
    void on_destroy() override {
        if (when == hook::destroy) {
            leave();
        }
    }
    engine::routine later() {
        co_await engine::next_frame();
        leave();
        seen->push_back("routine after");
    }
};

// A scene builder receives only the world and the root, so the case's hook and the record reach
// the component through these globals.
hook g_hook = hook::update;
std::vector<std::string> g_seen;

void busy_scene(world&, object& root) {
    auto& o = root.add_child("impatient");
    o.add_component<engine::box_collider>(engine::vec2{400, 400});
    o.add_component<impatient>(g_hook, &g_seen);
    auto& sibling = root.add_child("sibling");
    // At x 800 the sibling is clear of the 400 wide box around the origin, so a click on one does
    // not hit the other.
    sibling.set_local_position({800, 0, 0});
    sibling.add_component<engine::box_collider>(engine::vec2{10, 10});
}

void target_scene(world&, object& root) {
    root.add_child("arrived");
}

// The constructor of the namespace-level object registers both scenes during static
// initialisation, before a test asks for them by name.
struct scenes {
    scenes() {
        engine::register_scene("busy_scene", busy_scene);
        engine::register_scene("busy_target", target_scene);
    }
} const registered;

struct hook_case {
    hook when;
    const char* name;
};
void PrintTo(const hook_case& c, std::ostream* os) {
    *os << c.name;
}

class busy_guard : public ::testing::TestWithParam<hook_case> {};

TEST_P(busy_guard, a_scene_loaded_at_once_from_a_hook_waits_for_the_end_of_the_frame) {
    // Must come before the load, because busy_scene reads it while building.
    g_hook = GetParam().when;
    g_seen.clear();
    engine::testing::harness h;
    ASSERT_TRUE(h.load("busy_scene"));
    h.click_at({640, 360});
    h.step(3);
    if (g_hook == hook::destroy) {
        // Leaving the scene is what runs on_destroy: the load it asks for follows that one.
        ASSERT_TRUE(h.load("busy_target"));
        h.step();
    }
    EXPECT_EQ(h.get_world().active_scene_name(), "busy_target");
    ASSERT_NE(h.find("arrived"), nullptr);
    const auto errors = h.log().errors();
    // An empty list has no front(), so the test stops here in that case. Only the first error is
    // compared below.
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(),
              "load_scene_now(\"busy_target\") was called while the world runs a pass; the load "
              "is deferred to the end of the frame (call load_scene instead)");
    EXPECT_FALSE(h.get_world().is_busy());
}

INSTANTIATE_TEST_SUITE_P(
    hooks, busy_guard,
    ::testing::Values(hook_case{hook::awake, "awake"}, hook_case{hook::start, "start"},
                      hook_case{hook::update, "update"}, hook_case{hook::click, "click"},
                      hook_case{hook::routine, "routine"}, hook_case{hook::destroy, "destroy"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
