#include "engine/ui/scroll_view.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/platform/event_pump.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/image.hpp"
#include "ui_fixture.hpp"

namespace {

constexpr engine::color red{1.0f, 0.0f, 0.0f, 1.0f};

/// A viewport 400 × 300 units at the centre over content 400 × 1000 with ten red buttons, one
/// every 100 units, and a bar at the viewport's right side.
class scroll_view_test : public ui_testing::ui_test {
  protected:
    void build(float content_height = 1000.0f) {
        load([this, content_height](engine::object& ui) {
            // Before the view in the tree: without the cut, a button of the view would take a
            // press here (later objects win ties).
            below = &place(ui, "below", 0.0f, -250.0f, 300.0f, 60.0f);
            auto& b = below->add_component<engine::button>();
            b.on_press([this] { pressed.push_back(-1); });
            b.focusable = false;
            engine::object& view = place(ui, "view", 0.0f, 0.0f, 400.0f, 300.0f);
            view.add_component<engine::rect_mask>();
            scroll = &view.add_component<engine::scroll_view>();
            engine::object& content = view.add_child("content");
            content.set_local_position({0.0f, 150.0f, 0.0f});
            content.add_component<engine::ui_rect>(engine::vec2{400.0f, content_height},
                                                   engine::vec2{0.5f, 1.0f});
            scroll->content = &content;
            for (int i = 0; i < 10; ++i) {
                engine::object& b = place(content, "button_" + std::to_string(i), 0.0f,
                                          -50.0f - 100.0f * static_cast<float>(i), 300.0f, 80.0f);
                b.add_component<engine::image>(nullptr, red);
                b.add_component<engine::button>().on_press([this, i] { pressed.push_back(i); });
            }
            engine::object& bar = place(view, "bar", 195.0f, 0.0f, 10.0f, 300.0f);
            bar.add_component<engine::image>(nullptr, engine::white);
            engine::object& handle = place(bar, "handle", 0.0f, 0.0f, 10.0f, 60.0f);
            scroll->bar = &bar;
            scroll->handle = &handle;
        });
    }

    engine::input_state& input() { return h.get_world().input(); }

    engine::scroll_view* scroll = nullptr;
    engine::object* below = nullptr;
    std::vector<int> pressed;
};

TEST_F(scroll_view_test, the_wheel_scrolls_over_the_view_only_and_stays_in_range) {
    build();
    EXPECT_FLOAT_EQ(scroll->max_offset(), 700.0f);
    input().queue_pointer_move(pixel_of(0.0f, 0.0f));
    input().queue_wheel(-2.0f);  // two notches down
    h.step();
    EXPECT_FLOAT_EQ(scroll->offset(), 2.0f * scroll->wheel_step);
    input().queue_wheel(-100.0f);
    h.step();
    EXPECT_FLOAT_EQ(scroll->offset(), 700.0f);
    input().queue_pointer_move(pixel_of(0.0f, -250.0f));  // outside the view
    input().queue_wheel(3.0f);
    h.step();
    EXPECT_FLOAT_EQ(scroll->offset(), 700.0f);
    input().queue_pointer_move(pixel_of(0.0f, 0.0f));
    input().queue_wheel(100.0f);
    h.step();
    EXPECT_FLOAT_EQ(scroll->offset(), 0.0f);
}

TEST_F(scroll_view_test, presses_are_cut_to_the_view) {
    build();
    // Button 3 spans -240..-160 units, below the view's bottom edge (-150), over "below".
    h.click_at(pixel_of(0.0f, -225.0f));
    EXPECT_EQ(pressed, std::vector<int>{-1});
    h.click_at(pixel_of(0.0f, 100.0f));
    EXPECT_EQ(pressed, (std::vector<int>{-1, 0}));
    scroll->scroll_to(300.0f);
    h.step();
    h.click_at(pixel_of(0.0f, 100.0f));
    EXPECT_EQ(pressed, (std::vector<int>{-1, 0, 3}));
}

TEST_F(scroll_view_test, drawing_is_cut_to_the_view) {
    build();
    // Button 3 now spans -210..-130 units: its top part is in the view, the rest below it.
    scroll->scroll_to(30.0f);
    h.step();
    const engine::picture frame = h.capture();
    auto red_at = [&](float x, float y) {
        const engine::vec2 p = pixel_of(x, y);
        const std::size_t at =
            (static_cast<std::size_t>(p.y) * 1280 + static_cast<std::size_t>(p.x)) * 4;
        return frame.rgba[at] > 200 && frame.rgba[at + 1] < 50;
    };
    EXPECT_TRUE(red_at(0.0f, 100.0f));    // button 0
    EXPECT_TRUE(red_at(0.0f, -140.0f));   // button 3's top part, inside
    EXPECT_FALSE(red_at(0.0f, -160.0f));  // its lower part, below the view
    EXPECT_FALSE(red_at(0.0f, -200.0f));
}

TEST_F(scroll_view_test, dragging_the_content_scrolls_and_a_drag_from_a_button_does_not) {
    build();
    // From a gap between buttons (content y = -100): a drag of 120 pixels up scrolls 120 down.
    input().queue_press(pixel_of(0.0f, 50.0f));
    h.step();
    input().queue_pointer_move(pixel_of(0.0f, 170.0f));
    h.step();
    EXPECT_FLOAT_EQ(scroll->offset(), 120.0f);
    input().queue_pointer_release();
    h.step();

    pressed.clear();
    const float before = scroll->offset();
    input().queue_press(pixel_of(0.0f, 20.0f));  // on button 2, now at -100 + 120 units
    h.step();
    input().queue_pointer_move(pixel_of(0.0f, 150.0f));
    h.step();
    input().queue_pointer_release();
    h.step();
    EXPECT_FLOAT_EQ(scroll->offset(), before);
    EXPECT_TRUE(pressed.empty()) << "the press slid off button 2 before it came up";
}

TEST_F(scroll_view_test, the_bar_shows_the_share_in_view_and_its_handle_drags) {
    build();
    auto* bar = h.find("ui/view/bar");
    auto* knob = h.find("ui/view/bar/handle")->get_component<engine::ui_rect>();
    ASSERT_TRUE(bar->active_self());
    EXPECT_FLOAT_EQ(knob->size.y, 300.0f * 0.3f);
    // The handle's travel (210 units) covers the whole range (700 units).
    input().queue_press(pixel_of(195.0f, 100.0f));
    h.step();
    input().queue_pointer_move(pixel_of(195.0f, 100.0f - 105.0f));
    h.step();
    EXPECT_NEAR(scroll->offset(), 350.0f, 0.5f);
    input().queue_pointer_release();
    h.step();

    build(200.0f);
    EXPECT_FALSE(h.find("ui/view/bar")->active_self()) << "nothing to scroll, no bar";
}

TEST_F(scroll_view_test, keyboard_focus_brings_what_it_lands_on_into_view) {
    build();
    h.get_world().focus().focus(h.find("ui/view/content/button_0"));
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(engine::queue_named_key(input(), "down"));
        h.step();
    }
    ASSERT_EQ(h.get_world().focus().focused(), h.find("ui/view/content/button_4"));
    // Button 4 spans content 410..490 units down: its bottom must be in the 300-unit view.
    EXPECT_GE(scroll->offset(), 490.0f - 300.0f);
    EXPECT_LE(scroll->offset(), 410.0f);
}

}  // namespace
