/*
 * Pins down when the engine calls a component's hooks as scenes load, frames step and objects come
 * and go. Scene builders attach recorder components, whose hooks append a line to one shared
 * journal. A test builds a harness, loads a scene by its registered name, steps frames and
 * compares the journal with the exact order it expects. Since the journal outlives a test, it is
 * cleared before the part under check. The last test exercises the event class alone, without a
 * world.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/event.hpp"
#include "engine/core/world.hpp"
#include "engine/testing/harness.hpp"

namespace {

using engine::object;
using engine::world;

// The static list is built on first use and shared by the whole test program, so lines left by an
// earlier test stay in it until someone clears it.
std::vector<std::string>& journal() {
    static std::vector<std::string> lines;
    return lines;
}

struct recorder : engine::component {
    std::string tag;
    explicit recorder(std::string t) : tag(std::move(t)) {}
    void awake() override { journal().push_back("awake " + tag); }
    void start() override { journal().push_back("start " + tag); }
    void update() override { journal().push_back("update " + tag); }
    void on_destroy() override { journal().push_back("destroy " + tag); }
    void on_click() override { journal().push_back("click " + tag); }
};

// The recorder goes onto "hidden" before it is switched off, yet no "awake hidden" is expected
// after the load: waking waits until the builder has returned.
void lifecycle_scene(world&, object& root) {
    auto& a = root.add_child("a");
    a.add_component<recorder>("a");
    auto& a1 = a.add_child("a1");
    a1.add_component<recorder>("a1");
    auto& b = root.add_child("b");
    b.add_component<recorder>("b");
    auto& hidden = root.add_child("hidden");
    hidden.add_component<recorder>("hidden");
    hidden.set_active(false);
}

// The constructor of the namespace-scope object below does the registering during static
// initialization, so the names are known before a test asks for them.
struct register_scenes {
    register_scenes() {
        engine::register_scene("lifecycle", lifecycle_scene);
        engine::register_scene("empty", [](world&, object&) {});
        engine::register_scene("with_survivor", [](world&, object& root) {
            auto& keeper = root.add_child("keeper");
            keeper.add_component<recorder>("keeper");
            keeper.dont_destroy_on_load();
            root.add_child("plain").add_component<recorder>("plain");
        });
    }
} const registered;

TEST(lifecycle, every_object_wakes_before_any_starts_in_pre_order) {
    journal().clear();
    engine::testing::harness h;
    ASSERT_TRUE(h.load("lifecycle"));
    // Pre-order puts a parent before its children and those before its next sibling: a, a1, b. The
    // starts already belong to the load, before any step.
    EXPECT_EQ(journal(), (std::vector<std::string>{"awake a", "awake a1", "awake b", "start a",
                                                   "start a1", "start b"}));
    journal().clear();
    h.step();
    EXPECT_EQ(journal(), (std::vector<std::string>{"update a", "update a1", "update b"}));
}

TEST(lifecycle, an_inactive_object_wakes_and_starts_when_first_activated) {
    journal().clear();
    engine::testing::harness h;
    h.load("lifecycle");
    journal().clear();
    // Activation wakes the object inside this call, while its start is left to the next step.
    h.find("hidden")->set_active(true);
    EXPECT_EQ(journal(), std::vector<std::string>{"awake hidden"});
    journal().clear();
    h.step();
    // Only the ends are compared, because the updates of a, a1 and b are journalled in the same
    // frame.
    EXPECT_EQ(journal().front(), "start hidden");
    EXPECT_EQ(journal().back(), "update hidden");
}

TEST(lifecycle, a_copied_template_wakes_at_once_and_starts_before_its_next_update) {
    journal().clear();
    engine::testing::harness h;
    h.load("empty");
    // The builder returns the root of what it made, and instantiate hands that object back as a
    // pointer.
    engine::register_template("test/thing", [](object& parent) -> object& {
        auto& o = parent.add_child("thing");
        o.add_component<recorder>("t1");
        o.add_child("inner").add_component<recorder>("t2");
        return o;
    });
    object* made = h.get_world().instantiate("test/thing", h.get_world().scene_root());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->name(), "thing");
    EXPECT_EQ(journal(), (std::vector<std::string>{"awake t1", "awake t2"}));
    journal().clear();
    h.step();
    EXPECT_EQ(journal(),
              (std::vector<std::string>{"start t1", "start t2", "update t1", "update t2"}));
    // An unknown template name yields null and one error line; the count of one also shows that
    // the steps above logged none.
    EXPECT_EQ(h.get_world().instantiate("test/none", h.get_world().scene_root()), nullptr);
    EXPECT_EQ(h.log().errors().size(), 1u);
}

TEST(lifecycle, a_scene_load_tears_down_in_two_phases_and_keeps_survivors) {
    journal().clear();
    engine::testing::harness h;
    h.load("with_survivor");
    // This only requests the load: the old scene stays active until the next step ends.
    h.get_world().load_scene("lifecycle");
    EXPECT_EQ(h.get_world().active_scene_name(), "with_survivor");
    journal().clear();
    h.step();  // the load happens at the end of this frame
    EXPECT_EQ(h.get_world().active_scene_name(), "lifecycle");
    const std::vector<std::string> expected_start{"update keeper", "update plain", "destroy plain",
                                                  "awake a"};
    // The copy below reads four entries from the start, so a shorter journal has to stop the test
    // here.
    ASSERT_GE(journal().size(), 4u);
    EXPECT_EQ(std::vector<std::string>(journal().begin(), journal().begin() + 4), expected_start);
    // The survivor now hangs under a root of its own, and no "destroy keeper" came between the old
    // scene's end and the new one's first awake.
    EXPECT_EQ(h.get_world().survivors_root().find("keeper") != nullptr, true);
    EXPECT_EQ(h.find("plain"), nullptr);
}

TEST(lifecycle, destroy_is_carried_out_at_the_end_of_the_frame) {
    journal().clear();
    engine::testing::harness h;
    h.load("lifecycle");
    object* a = h.find("a");
    // The object is only marked here; it can still be found, and it gets one more update along
    // with its child before both are destroyed, parent first.
    a->destroy();
    EXPECT_NE(h.find("a"), nullptr);
    journal().clear();
    h.step();
    EXPECT_EQ(h.find("a"), nullptr);
    EXPECT_EQ(journal(), (std::vector<std::string>{"update a", "update a1", "update b", "destroy a",
                                                   "destroy a1"}));
}

TEST(lifecycle, an_unknown_scene_is_an_error_line_and_nothing_changes) {
    engine::testing::harness h;
    h.load("lifecycle");
    EXPECT_FALSE(h.load("no_such_scene"));
    EXPECT_EQ(h.get_world().active_scene_name(), "lifecycle");
    EXPECT_EQ(h.log().errors().size(), 1u);
}

TEST(lifecycle, a_load_the_scene_gate_holds_waits_with_the_old_scene_running_until_it_opens) {
    engine::testing::harness h;
    h.load("empty");
    bool files_here = false;
    std::vector<std::string> asked;
    // The gate captures by reference, so setting files_here later opens it without installing it
    // again.
    h.get_world().set_scene_gate([&](const std::string& name) {
        asked.push_back(name);
        return files_here || name == "empty";
    });
    h.get_world().load_scene("lifecycle");
    h.step(3);
    EXPECT_EQ(h.get_world().active_scene_name(), "empty");
    EXPECT_TRUE(h.get_world().has_pending_load());
    // Three frames give three questions: the held load stays pending and is asked about again, not
    // dropped.
    EXPECT_EQ(asked, (std::vector<std::string>{"lifecycle", "lifecycle", "lifecycle"}));
    files_here = true;
    h.step();
    EXPECT_EQ(h.get_world().active_scene_name(), "lifecycle");
    EXPECT_FALSE(h.get_world().has_pending_load());
    h.get_world().load_scene("empty");
    h.step();
    EXPECT_EQ(h.get_world().active_scene_name(), "empty") << "a scene the gate lets through";
}

TEST(event, unsubscribing_during_a_raise_and_subscribing_during_it_are_safe) {
    engine::event<int> e;
    std::vector<std::string> calls;
    engine::subscription second = 0;
    // The handler names both subscriptions by reference, as neither has its final value yet; they
    // are read only when the event is raised.
    engine::subscription first = e.subscribe([&](int v) {
        calls.push_back("first " + std::to_string(v));
        e.unsubscribe(first);
        e.unsubscribe(second);
        e.subscribe([&](int w) { calls.push_back("late " + std::to_string(w)); });
    });
    second = e.subscribe([&](int v) { calls.push_back("second " + std::to_string(v)); });
    e.raise(1);
    // The second handler was subscribed when the raise began but is removed before its turn, and
    // the one added during the raise waits for the next, hence "late 2" and no "late 1".
    EXPECT_EQ(calls, std::vector<std::string>{"first 1"});
    e.raise(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 1", "late 2"}));
    EXPECT_TRUE(e.has_handlers());
    e.clear();
    EXPECT_FALSE(e.has_handlers());
}

}  // namespace
