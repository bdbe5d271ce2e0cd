/*
 * Checks that a change of layer, order, active state or object tree shows in the very next frame,
 * and that frames without one sort nothing. Marks push their tags into one shared journal as the
 * world draws them, and the tests compare that journal with the expected sequence. A static object
 * registers the two scenes before main, so a world can load them by name.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/drawable.hpp"
#include "engine/core/world.hpp"

namespace {

using engine::object;
using engine::world;

std::vector<std::string>& drawn() {
    static std::vector<std::string> tags;
    return tags;
}

/// Draws nothing but its tag into the journal, in the order the world draws it.
struct mark : engine::drawable {
    std::string tag;
    // The tests assign to these two without telling the world, so the assignment itself must make
    // the next frame sort again, and writing the value already held must not.
    engine::draw_order_value order{0};
    engine::draw_order_value layer{0};
    explicit mark(std::string t, int o = 0) : tag(std::move(t)), order(o) {}
    void draw(engine::painter&) const override { drawn().push_back(tag); }
    int draw_layer() const override { return layer; }
    int sorting_order() const override { return order; }
};

struct null_painter : engine::painter {
    void draw_texture(const engine::texture&, engine::rect, engine::vec2, engine::vec2,
                      const engine::affine2d&, engine::color) override {}
    void fill_rect(engine::vec2, engine::vec2, const engine::affine2d&, engine::color) override {}
    int width() const override { return 64; }
    int height() const override { return 64; }
};

/// Draws every frame, twice as a window does (its signature, then the frame itself).
struct every_frame : engine::frame_output {
    null_painter painter;
    bool wants_frame(world& w) override {
        w.draw_all(painter);
        // Keeps only the second pass in the journal; without this each frame would list every tag
        // twice.
        drawn().clear();
        return true;
    }
    void draw(world& w) override { w.draw_all(painter); }
    void present() override {}
};

// Checks nothing for null, so the object must exist and carry a mark. A switched-off object is
// still found, which the off-and-on case needs.
mark& mark_of(world& w, const char* name) {
    return *w.scene_root().find(name)->get_component<mark>();
}

struct register_scenes {
    register_scenes() {
        engine::register_scene("draw_order_abc", [](world&, object& root) {
            for (const char* name : {"a", "b", "c"}) {
                root.add_child(name).add_component<mark>(name);
            }
            auto& keeper = root.add_child("keeper");
            keeper.add_component<mark>("keeper", 50);
            keeper.dont_destroy_on_load();
        });
        engine::register_scene("draw_order_next", [](world&, object& root) {
            // Has the keeper's own order, 50, so only their places in the tree can decide which is
            // drawn first.
            root.add_child("fresh").add_component<mark>("fresh", 50);
        });
    }
} const registered;

/// A world with the three marks and the survivor loaded, stepped a frame at a time.
struct frames {
    // EXPECT and not ASSERT, because a failed ASSERT returns, which does not compile in a
    // constructor.
    frames() { EXPECT_TRUE(w.load_scene_now("draw_order_abc")); }

    std::vector<std::string> next_frame() {
        drawn().clear();
        w.step(1.0f / 60.0f, &output);
        return drawn();
    }

    world w;
    every_frame output;
};

TEST(draw_order, a_change_of_what_decides_the_order_is_drawn_so_the_very_next_frame) {
    using strings = std::vector<std::string>;
    struct change_case {
        const char* what;
        std::function<void(frames&)> change;
        strings expected;
    };
    // Each case starts from a, b, c, keeper in a world of its own. The layer outranks the order:
    // with layer 1 and order 0, a is drawn after the keeper, which has layer 0 and order 50.
    const change_case cases[] = {
        {"an order set",
         [](frames& t) { mark_of(t.w, "b").order = -1; },
         {"b", "a", "c", "keeper"}},
        {"a layer set", [](frames& t) { mark_of(t.w, "a").layer = 1; }, {"b", "c", "keeper", "a"}},
        {"an order copied from another",
         [](frames& t) { mark_of(t.w, "c").order = mark_of(t.w, "keeper").order; },
         {"a", "b", "c", "keeper"}},
        {"an object switched off",
         [](frames& t) { t.w.scene_root().find("b")->set_active(false); },
         {"a", "c", "keeper"}},
        {"an object switched off and on again",
         [](frames& t) {
             object& b = *t.w.scene_root().find("b");
             b.set_active(false);
             t.next_frame();
             // Set while b is not being drawn: the new order must still count once b is back, 60
             // putting it behind the keeper's 50.
             mark_of(t.w, "b").order = 60;
             b.set_active(true);
         },
         {"a", "c", "keeper", "b"}},
        {"an object added",
         [](frames& t) { t.w.scene_root().add_child("d").add_component<mark>("d", -5); },
         {"d", "a", "b", "c", "keeper"}},
        {"a drawable added to an object that has one",
         [](frames& t) { t.w.scene_root().find("a")->add_component<mark>("a2"); },
         {"a", "a2", "b", "c", "keeper"}},
        {"an object copied in under another",
         [](frames& t) {
             // With equal orders a child follows its parent and precedes the parent's next
             // sibling, so e comes between a and b.
             t.w.instantiate(
                 [](object& parent) -> object& {
                     object& e = parent.add_child("e");
                     e.add_component<mark>("e");
                     return e;
                 },
                 *t.w.scene_root().find("a"));
         },
         {"a", "e", "b", "c", "keeper"}},
        {"an object destroyed",
         [](frames& t) {
             t.w.scene_root().find("b")->destroy();
             t.next_frame();  // destroyed at the end of this frame
         },
         {"a", "c", "keeper"}},
        {"a scene load that moves a survivor under the survivors",
         [](frames& t) { t.w.load_scene_now("draw_order_next"); },
         {"fresh", "keeper"}},
    };
    for (const change_case& c : cases) {
        SCOPED_TRACE(c.what);
        frames t;
        // This frame has the world work out its order first, so the change meets a list already
        // sorted.
        ASSERT_EQ(t.next_frame(), (strings{"a", "b", "c", "keeper"}));
        c.change(t);
        EXPECT_EQ(t.next_frame(), c.expected);
    }
}

TEST(draw_order, frames_where_nothing_that_decides_the_order_changed_sort_nothing) {
    frames t;
    world& w = t.w;
    t.next_frame();
    const std::uint64_t sorts = w.draw_list_sorts();
    object& a = *w.scene_root().find("a");
    for (int i = 0; i < 10; ++i) {
        // Moving, turning and tinting are no change of order.
        a.set_local_position({static_cast<float>(i), 0.0f, 0.0f});
        a.rotate({0.0f, 20.0f, 0.0f});
        mark_of(w, "b").order = 0;  // the value it has
        t.next_frame();
    }
    EXPECT_EQ(w.draw_list_sorts(), sorts);
    mark_of(w, "c").order = -1;
    t.next_frame();
    t.next_frame();
    // Two frames draw the world four times, yet the one changed order costs one sort.
    EXPECT_EQ(w.draw_list_sorts(), sorts + 1);
}

}  // namespace
