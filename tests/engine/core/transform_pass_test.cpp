/*
 * Checks that update_transforms walks the object tree only when something has changed, and that
 * the pixel maps are right afterwards. The world's walk counter shows whether a pass did any work.
 * A table of changes is applied one after another to the same world, so they add up: a row's
 * expected position depends on the rows above it, and the rows cannot be reordered freely.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/world.hpp"
#include "engine/testing/harness.hpp"
#include "engine/ui/canvas.hpp"

namespace {

using engine::object;
using engine::vec3;
using engine::world;

/// A board with a card on it, and a UI canvas with a label: the canvas's view follows the
/// window, the card's map its own and its parent's placing.
void placed_scene(world&, object& root) {
    // The card's offset adds to the board's, so it starts at x 100 + 10 = 110 design units.
    auto& board = root.add_child("board");
    board.set_local_position({100, 0, 0});
    board.add_child("card").set_local_position({10, 20, 0});
    auto& ui = root.add_child("ui");
    ui.add_component<engine::canvas>(engine::canvas::scaling::one_unit_per_pixel);
    ui.add_child("label").set_local_position({-50, 0, 0});
}

struct registered {
    registered() { engine::register_scene("transform_pass", placed_scene); }
} const once;

/// Where an object's local origin lands in window pixels.
engine::vec2 origin_of(engine::testing::harness& h, const char* path) {
    // The lookup is not checked, so the path must name an object in the loaded scene.
    return h.find(path)->to_pixels().apply({0, 0});
}

TEST(transform_pass, a_pass_with_nothing_moved_walks_nothing_and_any_change_walks_again) {
    engine::testing::harness h;
    ASSERT_TRUE(h.load("transform_pass"));
    world& w = h.get_world();
    w.update_transforms();
    const engine::vec2 card = origin_of(h, "board/card");
    h.step(3);
    // Settles whatever the frames left to do, so that the pass counted below starts with nothing
    // pending.
    w.update_transforms();
    const auto walks = w.transform_walks();
    w.update_transforms();
    EXPECT_EQ(w.transform_walks(), walks) << "nothing moved since the last walk";
    EXPECT_EQ(origin_of(h, "board/card").x, card.x);

    struct change {
        const char* what;
        std::function<void()> make;
        std::function<bool()> seen;  // true when the pixel maps show the change
    };
    // Read before any resizing, so it holds only for the rows above the one that resizes the
    // window.
    const float s = w.design_to_pixels().a;  // window pixels a design unit at 1280 x 720
    const change changes[] = {
        {"the parent moved",
         [&] {
             h.find("board")->set_local_position({200, 0, 0});
         },
         [&] { return origin_of(h, "board/card").x == card.x + 100 * s; }},
        {"the parent scaled",
         [&] {
             // Doubling the board doubles the card's own offset from 10 to 20, which adds 10 units
             // to the 100 from the move.
             h.find("board")->set_local_scale({2, 2, 1});
         },
         [&] { return origin_of(h, "board/card").x == card.x + 100 * s + 10 * s; }},
        {"the card turned half round",
         [&] {
             // A turn about its own origin leaves that point where it was, so the facing is tested
             // instead of the position.
             h.find("board/card")->rotate({0, 180, 0});
         },
         [&] { return !h.find("board/card")->faces_viewer(); }},
        {"the card's turn set back", [&] { h.find("board/card")->set_local_rotation({}); },
         [&] { return h.find("board/card")->faces_viewer(); }},
        {"the window resized", [&] { w.set_screen_size(640, 720); },
         [&] { return origin_of(h, "ui/label").x == 320 - 50; }},
        {"the design canvas resized",
         [&] {
             // The smaller ratio sets the scale: 640 / 1024 = 0.625 against 720 / 1000 = 0.72. The
             // card now stands at 200 + 2 * 10 = 220 units from the window's centre at 320, so at
             // 457.5 pixels.
             w.set_design_size({1024, 1000});
         },
         [&] { return origin_of(h, "board/card").x == 320.0f + 220.0f * 0.625f; }},
        {"an object added",
         [&] {
             h.find("board")->add_child("new").set_local_position({1, 0, 0});
         },
         [&] { return origin_of(h, "board/new").x != 0.0f; }},
    };
    for (const change& c : changes) {
        // The counter is read afresh for each row: the change may cost exactly one walk, and a
        // second pass none.
        const auto before = w.transform_walks();
        c.make();
        w.update_transforms();
        EXPECT_EQ(w.transform_walks(), before + 1) << c.what;
        EXPECT_TRUE(c.seen()) << c.what;
        w.update_transforms();
        EXPECT_EQ(w.transform_walks(), before + 1) << c.what << ": the pass after it walks nothing";
    }
    const auto before = w.transform_walks();
    w.set_screen_size(640, 720);  // the size it has
    w.update_transforms();
    EXPECT_EQ(w.transform_walks(), before) << "a window told its own size again moved nothing";
}

}  // namespace
