/*
 * Drives the keyboard focus of a whole world: each test queues an action, steps a frame, then
 * reads the focused object's name, the ring's bounds and a journal of presses. Tiles and buttons
 * write to the same journal, so a test sees both what was pressed and in which order. The scenes
 * are registered by a static object before main and loaded by name through the harness.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/collider.hpp"
#include "engine/core/world.hpp"
#include "engine/testing/harness.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"

namespace {

using engine::input_action;
using engine::object;
using engine::world;

std::vector<std::string>& pressed() {
    static std::vector<std::string> list;
    return list;
}

struct tile : engine::component {
    void on_click() override { pressed().push_back(owner().name()); }
};

/// Two rows of three tiles (a board), a UI button below them and a tap-only corner.
void grid_scene(world&, object& root) {
    const char* names[2][3] = {{"a", "b", "c"}, {"d", "e", "f"}};
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 3; ++col) {
            auto& t = root.add_child(names[row][col]);
            // Columns stand at x -300, 0 and 300, rows at y 200 and -100, so a is top left and f
            // is at (300, -100). The colliders are 200 wide and high, which leaves gaps of 100
            // between tiles.
            t.set_local_position({-300.0f + 300.0f * col, 200.0f - 300.0f * row, 0.0f});
            t.add_component<engine::box_collider>(engine::vec2{200, 200});
            t.add_component<tile>();
        }
    }
    auto& ui = root.add_child("ui");
    ui.add_component<engine::canvas>(engine::canvas::scaling::with_design);
    auto& play = ui.add_child("play");
    // Lies under the middle column, below the lower row's y of -100, so it is last in reading
    // order and the only focus target beneath d, e and f.
    play.set_local_position({0, -420, 0});
    play.add_component<engine::ui_rect>(engine::vec2{300, 100});
    play.add_component<engine::button>().on_press([] { pressed().push_back("play"); });
    auto& corner = ui.add_child("corner");
    corner.set_local_position({-950, 450, 0});
    corner.add_component<engine::ui_rect>(engine::vec2{100, 100});
    // Above and to the left of every tile, it would come first in reading order if it could take
    // the focus, so a wrong pick shows at once.
    corner.add_component<engine::button>().focusable = false;
}

/// The grid with a prompt over it: a canvas sorted above the scene's with two answers.
void prompt_scene(world& w, object& root) {
    grid_scene(w, root);
    auto& prompt = root.add_child("prompt");
    prompt.add_component<engine::canvas>(engine::canvas::scaling::with_design, 1000);
    auto& backdrop = prompt.add_child("backdrop");
    backdrop.add_component<engine::ui_rect>(engine::vec2{4000, 4000});
    // Reaches 2000 units each way from the centre, past the outermost button of the grid, but is
    // no stop for the keys: only the two answers are.
    backdrop.add_component<engine::button>().focusable = false;
    for (const char* name : {"yes", "no"}) {
        auto& b = prompt.add_child(name);
        // Compared as strings, since two const char pointers would compare addresses. "yes" stands
        // left of "no", so it is first in reading order and moving right leads to "no".
        b.set_local_position({std::string(name) == "yes" ? -200.0f : 200.0f, 0, 0});
        b.add_component<engine::ui_rect>(engine::vec2{200, 100});
        // The lambda keeps only the pointer, which stays valid after the loop because it points to
        // a string literal.
        b.add_component<engine::button>().on_press(
            [name] { pressed().push_back(std::string("prompt ") + name); });
    }
}

struct scenes {
    scenes() {
        engine::register_scene("focus_grid", grid_scene);
        engine::register_scene("focus_prompt", prompt_scene);
    }
} const registered;

std::string focused(engine::testing::harness& h) {
    const object* o = h.get_world().focus().focused();
    return o != nullptr ? o->name() : "none";
}

// A queued action takes effect in the step, so each call is one key in one frame.
void act(engine::testing::harness& h, input_action a) {
    h.get_world().input().queue_action(a);
    h.step();
}

class focus : public ::testing::Test {
  protected:
    void SetUp() override {
        // The journal is static and outlives each test, so presses left by an earlier one must go
        // before the scene loads.
        pressed().clear();
        ASSERT_TRUE(h.load("focus_grid"));
    }
    engine::testing::harness h;
};

TEST_F(focus, the_first_key_only_shows_the_ring_on_the_first_object_in_reading_order) {
    EXPECT_FALSE(h.get_world().focus().ring_bounds().has_value());
    act(h, input_action::press_focused);
    EXPECT_EQ(focused(h), "a");
    EXPECT_TRUE(pressed().empty());
    ASSERT_TRUE(h.get_world().focus().ring_bounds().has_value());
}

TEST_F(focus, arrows_move_to_the_nearest_object_in_their_direction_and_stop_at_the_edge) {
    struct step {
        input_action action;
        const char* lands_on;
    };
    // Each step starts where the one before it landed. From f, down reaches play although it lies
    // 300 to the left, as nothing else is below; from play, up reaches e, straight above it.
    const step path[] = {
        {input_action::move_right, "a"},  // shows the ring first
        {input_action::move_right, "b"},   {input_action::move_right, "c"},
        {input_action::move_right, "c"},   {input_action::move_down, "f"},
        {input_action::move_down, "play"}, {input_action::move_down, "play"},
        {input_action::move_up, "e"},      {input_action::move_left, "d"},
        {input_action::move_up, "a"},
    };
    for (const step& s : path) {
        act(h, s.action);
        EXPECT_EQ(focused(h), s.lands_on);
    }
}

TEST_F(focus, tab_cycles_in_reading_order_both_ways_and_skips_tap_only_buttons) {
    act(h, input_action::focus_next);
    std::string order = focused(h);
    // The first key only shows the ring on a, so seven more walk through the other six objects and
    // wrap round to a again.
    for (int i = 0; i < 7; ++i) {
        act(h, input_action::focus_next);
        order += " " + focused(h);
    }
    EXPECT_EQ(order, "a b c d e f play a");
    act(h, input_action::focus_previous);
    EXPECT_EQ(focused(h), "play");
}

TEST_F(focus, enter_presses_the_focused_object_through_the_normal_dispatch) {
    act(h, input_action::move_right);
    act(h, input_action::move_right);
    // The first arrow showed the ring on a and the second moved it to b, so this presses a tile.
    // Two moves down then pass e and reach play, which answers through its button callback
    // instead.
    act(h, input_action::press_focused);
    EXPECT_EQ(pressed(), std::vector<std::string>{"b"});
    act(h, input_action::move_down);
    act(h, input_action::move_down);
    act(h, input_action::press_focused);
    EXPECT_EQ(pressed(), (std::vector<std::string>{"b", "play"}));
}

TEST_F(focus, a_pointer_press_hides_the_ring_and_the_next_key_shows_it_where_it_was) {
    act(h, input_action::move_right);
    act(h, input_action::move_right);
    // The point must miss the tiles and the play button, because the journal is expected to be
    // empty afterwards.
    h.click_at({10, 10});
    EXPECT_FALSE(h.get_world().focus().ring_bounds().has_value());
    act(h, input_action::press_focused);
    EXPECT_EQ(focused(h), "b");
    EXPECT_TRUE(pressed().empty()) << "the key that brings the ring back presses nothing";
    EXPECT_TRUE(h.get_world().focus().ring_bounds().has_value());
}

TEST_F(focus, a_destroyed_or_hidden_object_loses_the_focus_and_keys_start_again) {
    act(h, input_action::move_right);
    h.find("a")->destroy();
    h.step();
    EXPECT_EQ(focused(h), "none");
    // The focus went with a, so this arrow only shows the ring on the first object left in reading
    // order, b, and does not move on to c.
    act(h, input_action::move_right);
    EXPECT_EQ(focused(h), "b");
    h.find("b")->set_active(false);
    // Read without a step: the ring must be gone as soon as its object is hidden, not a frame
    // later.
    EXPECT_FALSE(h.get_world().focus().ring_bounds().has_value());
    act(h, input_action::move_right);
    EXPECT_EQ(focused(h), "c");
}

TEST_F(focus, keys_gather_the_focusable_objects_again_only_after_the_tree_changed) {
    const auto& nav = h.get_world().focus();
    act(h, input_action::move_right);
    act(h, input_action::move_right);
    ASSERT_EQ(focused(h), "b");
    const auto gathered = nav.collections();
    // Keys, frames and a collider switched off change no object of the tree: nothing is
    // gathered, yet what takes focus now is read afresh.
    h.find("c")->get_component<engine::box_collider>()->enabled = false;
    act(h, input_action::focus_next);
    EXPECT_EQ(focused(h), "d") << "the switched-off collider takes no focus";
    h.step();
    EXPECT_EQ(nav.collections(), gathered);

    struct change {
        const char* what;
        std::function<void()> make;
        input_action key;
        const char* lands_on;
    };
    // These cases share one scene and must keep their order: the first makes the extra button that
    // the second hides and the last shows again.
    const change changes[] = {
        {"a button added below the board",
         [this] {
             auto& extra = h.find("ui")->add_child("extra");
             extra.set_local_position({0, -420, 0});
             extra.add_component<engine::ui_rect>(engine::vec2{300, 100});
             extra.add_component<engine::button>();
             // Moved aside so that extra, at x 0, is the one straight below e. Play now also comes
             // before extra in reading order, which leaves extra last.
             h.find("ui/play")->set_local_position({-500, -420, 0});
         },
         input_action::move_down, "extra"},
        {"the focused button hidden", [this] { h.find("ui/extra")->set_active(false); },
         input_action::focus_next, "a"},
        {"a tile destroyed",
         [this] {
             h.find("b")->destroy();
             h.step();
         },
         input_action::move_right, "c"},
        {"the hidden button shown again",
         [this] {
             h.find("ui/extra")->set_active(true);
             // From a, the first in reading order, going back wraps round to the last, which is
             // extra again.
             h.get_world().focus().focus(h.find("a"));
         },
         input_action::focus_previous, "extra"},
    };
    h.get_world().focus().focus(h.find("e"));
    // The case that destroys b expects the focus to go from a to c, so c must be able to take it
    // again.
    h.find("c")->get_component<engine::box_collider>()->enabled = true;
    for (const change& c : changes) {
        c.make();
        // Counted after the change is made, so the single gathering allowed is the one the next
        // key causes.
        const auto before = nav.collections();
        act(h, c.key);
        EXPECT_EQ(focused(h), c.lands_on) << c.what;
        EXPECT_EQ(nav.collections(), before + 1) << c.what;
        // Steps away with the opposite tab key, then repeats the case's own key: two more keys on
        // an unchanged tree, which must leave the count alone.
        act(h, c.key == input_action::focus_previous ? input_action::focus_next
                                                     : input_action::focus_previous);
        act(h, c.key);
        EXPECT_EQ(nav.collections(), before + 1) << c.what << ": the keys after it gather nothing";
    }
}

TEST_F(focus, a_scene_load_forgets_the_focus) {
    act(h, input_action::move_right);
    ASSERT_TRUE(h.load("focus_grid"));
    // The new scene has an object named a as well, but the focus must not pass to it by name.
    EXPECT_EQ(focused(h), "none");
}

TEST_F(focus, a_raised_layer_keeps_the_focus_inside_it) {
    ASSERT_TRUE(h.load("focus_prompt"));
    act(h, input_action::focus_next);
    EXPECT_EQ(focused(h), "yes");
    act(h, input_action::move_down);
    // The play button lies lower on the canvas below, but the prompt is sorted above it, so moving
    // down finds nothing and stays.
    EXPECT_EQ(focused(h), "yes");
    act(h, input_action::move_right);
    act(h, input_action::press_focused);
    // A world collider under the answer hears it too, as with a mouse click there.
    ASSERT_FALSE(pressed().empty());
    EXPECT_EQ(pressed().back(), "prompt no");
}

TEST_F(focus, a_disabled_navigator_never_takes_keys_nor_shows_a_ring) {
    h.get_world().focus().set_enabled(false);
    // With the navigator on, this key would show the ring on a and the next one would press it.
    act(h, input_action::move_right);
    act(h, input_action::press_focused);
    EXPECT_EQ(focused(h), "none");
    EXPECT_TRUE(pressed().empty());
    EXPECT_FALSE(h.get_world().focus().ring_bounds().has_value());
}

TEST_F(focus, program_actions_go_to_the_program_and_not_to_the_focus) {
    std::vector<input_action> seen;
    // The handler refers to a local of this test, which is gone before the harness is, so no
    // action may be delivered after the test body ends.
    h.get_world().set_app_action_handler([&seen](input_action a) { seen.push_back(a); });
    act(h, input_action::toggle_sound);
    act(h, input_action::toggle_fullscreen);
    EXPECT_EQ(seen, (std::vector<input_action>{input_action::toggle_sound,
                                               input_action::toggle_fullscreen}));
    // Any key meant for the focus would have shown the ring on a by now.
    EXPECT_EQ(focused(h), "none");
}

}  // namespace
