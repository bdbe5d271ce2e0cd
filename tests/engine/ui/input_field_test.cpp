/*
 * Drives one-line text fields through queued keys, typed text, pointer events and the clipboard,
 * and checks text, caret, selection and who holds the keyboard. Input is queued first and takes
 * effect when the world is stepped, so a check belongs after a step. While a field edits, the
 * input state names it as text focus and keys go to it; once it stops, the same keys act as game
 * actions or the back key again. Each test calls build() before it uses the fixture's pointers.
 */
#include "engine/ui/input_field.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/app_services.hpp"
#include "engine/platform/event_pump.hpp"
#include "engine/ui/button.hpp"
#include "ui_fixture.hpp"

namespace {

using engine::edit_key;
using engine::input_field;

/// Counts the frames in which the back key went down, to see that a field keeps it.
class back_key_counter : public engine::component {
  public:
    int downs = 0;
    void update() override { downs += get_world().input().back_key_down() ? 1 : 0; }
};

class input_field_test : public ui_testing::ui_test {
  protected:
    /// Two fields, one above the other, and a button beside them.
    void build() {
        // Each call points first, second and counter at the newly made objects, so a test may
        // build again; button_presses is not reset and counts on.
        load([this](engine::object& ui) {
            first = &make_field(ui, "first", 100.0f);
            second = &make_field(ui, "second", -100.0f);
            engine::object& b = place(ui, "button", 400.0f, 0.0f, 120.0f, 60.0f);
            b.add_component<engine::button>().on_press([this] { ++button_presses; });
            counter = &ui.add_component<back_key_counter>();
        });
    }

    // Links both ways: the field needs its text component, and the caret needs its field. The text
    // box is 380 wide inside a field of 400, so x from -200 to -190 is on the field but left of
    // the text; the pointer test relies on that.
    input_field& make_field(engine::object& ui, const std::string& name, float y) {
        engine::object& o = place(ui, name, 0.0f, y, 400.0f, 50.0f);
        auto& field = o.add_component<input_field>();
        engine::object& t = place(o, "Text", 0.0f, 0.0f, 380.0f, 40.0f);
        auto& caret = t.add_component<engine::input_field_caret>();
        caret.field = &field;
        field.text_component = &t.add_component<engine::text>("", ui_testing::font, 24.0f);
        return field;
    }

    // Queues the whole text at once and runs one frame, so a long text arrives in a single step.
    void type(const std::string& text) {
        h.get_world().input().queue_text(text);
        h.step();
    }
    void press(edit_key key, bool shift = false) {
        h.get_world().input().queue_edit_key(key, shift);
        h.step();
    }
    engine::input_state& input() { return h.get_world().input(); }

    input_field* first = nullptr;
    input_field* second = nullptr;
    back_key_counter* counter = nullptr;
    int button_presses = 0;
};

// Each row plays its steps on a new, active field and then compares text, caret and selection
// together, since an edit can get one right and another wrong.
TEST_F(input_field_test, typing_and_editing_keys_change_the_text_at_the_caret) {
    struct step {
        enum kind { typing, editing } what;
        std::string typed;
        // The defaults let a typing step name only its text; an editing step gives an empty text
        // and then its key.
        edit_key key = edit_key::enter;
        bool shift = false;
    };
    struct edit_case {
        const char* name;
        std::vector<step> steps;
        const char* text;
        // Counts bytes of UTF-8, not code points: in the last row the caret is at 6, three letters
        // plus the three bytes of U+FFFD, which stands in for the invalid byte.
        std::size_t caret;
        const char* selected;
    };
    const std::vector<edit_case> cases = {
        {"typed text goes in", {{step::typing, "#f441c4"}}, "#f441c4", 7, ""},
        {"backspace takes the code point before the caret",
         {{step::typing, "ab\xC3\xA9"}, {step::editing, "", edit_key::backspace}},
         "ab",
         2,
         ""},
        {"left then delete takes the one after",
         {{step::typing, "abc"},
          {step::editing, "", edit_key::left},
          {step::editing, "", edit_key::delete_forward}},
         "ab",
         2,
         ""},
        {"home then typing inserts at the start",
         {{step::typing, "bc"}, {step::editing, "", edit_key::home}, {step::typing, "a"}},
         "abc",
         1,
         ""},
        {"shift with the arrows selects, typing replaces the selection",
         {{step::typing, "abcd"},
          {step::editing, "", edit_key::left, true},
          {step::editing, "", edit_key::left, true},
          {step::typing, "X"}},
         "abX",
         3,
         ""},
        {"shift+home selects back to the start",
         {{step::typing, "abcd"}, {step::editing, "", edit_key::home, true}},
         "abcd",
         0,
         "abcd"},
        {"select all then backspace empties it",
         {{step::typing, "abcd"},
          {step::editing, "", edit_key::select_all},
          {step::editing, "", edit_key::backspace}},
         "",
         0,
         ""},
        {"a left without shift ends a selection at its start",
         {{step::typing, "abcd"},
          {step::editing, "", edit_key::home, true},
          {step::editing, "", edit_key::left},
          {step::typing, "_"}},
         "_abcd",
         1,
         ""},
        {"control characters and invalid bytes never enter",
         {{step::typing, std::string("a\tb\nc\x7f") + "\xff"}},
         "abc\xEF\xBF\xBD",
         6,
         ""},
    };
    for (const edit_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, so no text, caret or selection is carried over from the row
        // before.
        build();
        first->activate(false);
        for (const step& s : c.steps) {
            if (s.what == step::typing) {
                type(s.typed);
            } else {
                press(s.key, s.shift);
            }
        }
        EXPECT_EQ(first->get_text(), c.text);
        EXPECT_EQ(first->caret(), c.caret);
        EXPECT_EQ(first->selected_text(), c.selected);
        EXPECT_TRUE(first->is_editing());
    }
}

TEST_F(input_field_test, copy_cut_and_paste_go_through_the_clipboard) {
    build();
    first->activate(false);
    type("#F441C4FF");
    // From the end, two lefts with shift select the last two characters, so the cut takes "FF" and
    // leaves the seven before it.
    press(edit_key::left, true);
    press(edit_key::left, true);
    press(edit_key::cut);
    EXPECT_EQ(engine::clipboard_text(), "FF");
    EXPECT_EQ(first->get_text(), "#F441C4");
    press(edit_key::select_all);
    press(edit_key::copy);
    EXPECT_EQ(engine::clipboard_text(), "#F441C4");

    second->activate(false);
    h.step();
    // Replaces what the copy above left, so the paste is seen to read the clipboard as it is now.
    engine::set_clipboard_text("#00ff00\nmore lines");
    press(edit_key::paste);
    // A pasted line break is no part of a one-line field.
    EXPECT_EQ(second->get_text(), "#00ff00more lines");
}

TEST_F(input_field_test, enter_applies_and_escape_leaves_without_the_back_key) {
    build();
    std::vector<std::string> submitted;
    first->submitted.subscribe([&](const std::string& t) { submitted.push_back(t); });
    first->activate(false);
    type("#abc");
    // Goes in by key name, the way a key of the keyboard does, where press() queues the editing
    // key directly. This also tests that the name leads to the field.
    EXPECT_TRUE(engine::queue_named_key(input(), "enter"));
    h.step();
    EXPECT_EQ(submitted, std::vector<std::string>{"#abc"});
    EXPECT_FALSE(first->is_editing());
    EXPECT_EQ(input().text_focus(), nullptr);

    first->activate(false);
    h.step();
    EXPECT_TRUE(engine::queue_named_key(input(), "escape"));
    h.step();
    EXPECT_FALSE(first->is_editing());
    EXPECT_EQ(first->get_text(), "#abc");
    EXPECT_EQ(counter->downs, 0) << "Escape left the field, not the scene";
    // Still the one from Enter: leaving with Escape keeps the text but submits nothing.
    EXPECT_EQ(submitted.size(), 1u);

    // With no field editing, Escape is the back key again.
    EXPECT_TRUE(engine::queue_named_key(input(), "escape"));
    h.step();
    EXPECT_EQ(counter->downs, 1);
}

TEST_F(input_field_test, the_game_s_letter_keys_type_while_a_field_edits) {
    build();
    first->activate(false);
    h.step();
    for (const char* key : {"w", "a", "s", "d", "m", "space", "enter"}) {
        SCOPED_TRACE(key);
        first->activate(false);
        h.step();
        EXPECT_TRUE(engine::queue_named_key(input(), key));
        // Begins only the input's frame and does not step the world, so the actions can be read
        // straight after the key.
        input().begin_frame();
        // None of them moves the focus, presses it or switches the sound.
        EXPECT_TRUE(input().actions().empty());
        input().set_text_focus(first);
    }
    // Tab still moves the focus on, and leaves the field.
    EXPECT_TRUE(engine::queue_named_key(input(), "tab"));
    h.step();
    EXPECT_FALSE(first->is_editing());
}

TEST_F(input_field_test, a_click_focuses_one_field_at_a_time_and_a_click_elsewhere_leaves) {
    build();
    // The points come from build(): the fields are centred at y = 100 and y = -100, the button at
    // x = 400.
    h.click_at(pixel_of(0.0f, 100.0f));
    EXPECT_TRUE(first->is_editing());
    EXPECT_EQ(input().text_focus(), first);
    type("one");

    h.click_at(pixel_of(0.0f, -100.0f));
    EXPECT_FALSE(first->is_editing());
    EXPECT_TRUE(second->is_editing());
    type("two");
    EXPECT_EQ(first->get_text(), "one");
    EXPECT_EQ(second->get_text(), "two");

    h.click_at(pixel_of(400.0f, 0.0f));
    EXPECT_FALSE(second->is_editing());
    // The click that ends the edit also reaches the button; it is not used up by leaving the
    // field.
    EXPECT_EQ(button_presses, 1);
    EXPECT_EQ(input().text_focus(), nullptr);
}

TEST_F(input_field_test, a_click_puts_the_caret_where_it_lands_and_a_drag_selects) {
    build();
    first->set_text("abcdefgh");
    h.step();
    // Far left of the text: before the first letter; far right: after the last.
    h.click_at(pixel_of(-195.0f, 100.0f));
    EXPECT_EQ(first->caret(), 0u);
    input().queue_pointer_release();
    h.step();
    // Ends the first edit, so the press that follows has to start editing and place the caret by
    // itself.
    first->deactivate();
    // Press at the end and hold it, drag to the start: everything is selected.
    input().queue_press(pixel_of(190.0f, 100.0f));
    h.step();
    EXPECT_EQ(first->caret(), 8u);

    // The pointer is still down from the press, so this move is a drag: the selection runs from 8,
    // where the press landed, back to 0.
    input().queue_pointer_move(pixel_of(-195.0f, 100.0f));
    h.step();
    EXPECT_EQ(first->selected_text(), "abcdefgh");
    input().queue_pointer_release();
    h.step();
    // Letting go must not clear or shrink the selection.
    EXPECT_EQ(first->selected_text(), "abcdefgh");
}

TEST_F(input_field_test, the_text_holds_at_most_its_limit_and_a_huge_paste_does_not_hang) {
    build();
    first->character_limit = 10;
    first->activate(false);
    // Thirteen characters against a limit of 10: the first ten stay and "abc" is dropped, rather
    // than the whole input being refused.
    type("0123456789abc");
    EXPECT_EQ(first->get_text(), "0123456789");
    first->character_limit = 256;
    // Without the selection the ten digits would stay in the text and the result would not be all
    // x.
    press(edit_key::select_all);
    // 1 << 20 is 1,048,576 characters, of which 256 may stay; work that grew with the square of
    // the pasted length would show here as a hang.
    engine::set_clipboard_text(std::string(1 << 20, 'x'));
    press(edit_key::paste);
    EXPECT_EQ(first->get_text(), std::string(256, 'x'));
    // The shown part is what fits the box, ending at the caret.
    EXPECT_LT(first->shown_text().size(), 256u);
    EXPECT_FALSE(first->shown_text().empty());
    const auto layout = first->layout();
    // The text box is 380 wide, so its right edge is 190 from the centre; the extra half unit
    // allows for rounding.
    EXPECT_LE(layout.caret_x, 190.5f);
}

TEST_F(input_field_test, a_field_that_is_hidden_while_editing_lets_the_keys_go_back_to_the_game) {
    build();
    first->activate(false);
    h.step();
    first->owner().set_active(false);
    h.step(2);
    EXPECT_EQ(input().text_focus(), nullptr);
    // The same key gives no action while a field edits, as an earlier test checks, so the action
    // below shows that the keyboard was handed back.
    EXPECT_TRUE(engine::queue_named_key(input(), "m"));
    input().begin_frame();
    // Has to stop the test when it fails, because front() on an empty list is undefined.
    ASSERT_EQ(input().actions().size(), 1u);
    EXPECT_EQ(input().actions().front(), engine::input_action::toggle_sound);
}

TEST_F(input_field_test, a_focused_press_selects_everything_so_typing_replaces_it) {
    build();
    first->set_text("#000000");
    h.get_world().focus().focus(&first->owner());
    EXPECT_TRUE(engine::queue_named_key(input(), "enter"));  // shows the ring
    h.step();
    EXPECT_TRUE(engine::queue_named_key(input(), "enter"));  // presses the field
    h.step();
    ASSERT_TRUE(first->is_editing());
    // No select-all key is sent here: if pressing the field had not selected the text, the old
    // digits would remain beside the new ones.
    type("#ffffff");
    EXPECT_EQ(first->get_text(), "#ffffff");
}

}  // namespace
