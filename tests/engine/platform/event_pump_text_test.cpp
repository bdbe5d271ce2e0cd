// The event pump while an input field holds the text focus, and the pointer and wheel events
// the widgets read.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/platform/event_pump.hpp"
#include "sdl_events.hpp"

namespace {

using engine::edit_key;
using engine::edit_key_press;

class event_pump_text : public engine_testing_events::sdl_events {
  protected:
    // Queues typed text as SDL delivers it. The event is zeroed and one byte less than its buffer
    // is copied, so the text stays terminated, and a longer one would be cut.
    void text(const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
        push(e);
    }
    /// Polls, and begins the frame with the text focus kept as a field would keep it.
    void poll() {
        // The pump runs before the focus is kept, so events are sorted by the focus as the test
        // left it.
        pump.poll(input, geometry);
        input.keep_text_focus(field);
        input.begin_frame();
    }

    engine::event_pump pump;
    engine::input_state input;
    engine::event_pump::geometry geometry{2.0f, 2.0f, 2560, 1440};
    const int field_object = 0;
    // The address alone tells one field from another; nothing is read through it.
    const void* field = &field_object;
};

TEST_F(event_pump_text, text_goes_to_a_focused_field_only) {
    text("lost");
    poll();
    // Text that arrives with no field focused is dropped, not saved up: it doesn't turn up in the
    // check below, after the focus is set.
    EXPECT_EQ(input.text_typed(), "");
    input.set_text_focus(field);
    text("#f4");
    // Two events within one frame are joined in order, "#f4" and "41c4" giving "#f441c4".
    text("41c4");
    poll();
    EXPECT_EQ(input.text_typed(), "#f441c4");
}

TEST_F(event_pump_text, keys_edit_the_focused_field_instead_of_playing) {
    struct key_case {
        SDL_Keycode sym;
        Uint16 mod;
        Uint8 repeat;
        std::vector<edit_key_press> edits;
        std::vector<engine::input_action> actions;
        // No case sets this, so it also proves that Escape in a field is an edit key and not the
        // game's back key as well.
        bool back = false;
    };
    using engine::input_action;
    // The flag beside an edit key is true where Shift is held. Backspace repeats while held, but a
    // held Return gives nothing, so one long press can't enter twice. Either Ctrl key works, and A
    // means select all with it but nothing without it.
    const std::vector<key_case> cases = {
        {SDLK_BACKSPACE, KMOD_NONE, 0, {{edit_key::backspace, false}}, {}},
        {SDLK_BACKSPACE, KMOD_NONE, 1, {{edit_key::backspace, false}}, {}},
        {SDLK_DELETE, KMOD_NONE, 0, {{edit_key::delete_forward, false}}, {}},
        {SDLK_LEFT, KMOD_LSHIFT, 0, {{edit_key::left, true}}, {}},
        {SDLK_RIGHT, KMOD_NONE, 0, {{edit_key::right, false}}, {}},
        {SDLK_HOME, KMOD_NONE, 0, {{edit_key::home, false}}, {}},
        {SDLK_END, KMOD_RSHIFT, 0, {{edit_key::end, true}}, {}},
        {SDLK_RETURN, KMOD_NONE, 0, {{edit_key::enter, false}}, {}},
        {SDLK_RETURN, KMOD_NONE, 1, {}, {}},
        {SDLK_ESCAPE, KMOD_NONE, 0, {{edit_key::escape, false}}, {}},
        {SDLK_a, KMOD_LCTRL, 0, {{edit_key::select_all, false}}, {}},
        {SDLK_c, KMOD_LCTRL, 0, {{edit_key::copy, false}}, {}},
        {SDLK_x, KMOD_RCTRL, 0, {{edit_key::cut, false}}, {}},
        {SDLK_v, KMOD_LCTRL, 0, {{edit_key::paste, false}}, {}},
        // The game's own keys type (their text arrives apart) and do nothing else.
        {SDLK_w, KMOD_NONE, 0, {}, {}},
        {SDLK_a, KMOD_NONE, 0, {}, {}},
        {SDLK_m, KMOD_NONE, 0, {}, {}},
        {SDLK_SPACE, KMOD_NONE, 0, {}, {}},
        // Tab still moves the focus on, and Alt+Enter still switches full screen.
        {SDLK_TAB, KMOD_NONE, 0, {}, {input_action::focus_next}},
        {SDLK_RETURN, KMOD_LALT, 0, {}, {input_action::toggle_fullscreen}},
    };
    for (const key_case& c : cases) {
        SCOPED_TRACE(std::string(SDL_GetKeyName(c.sym)) + (c.repeat ? " held" : ""));
        // Set anew for each case, so that none depends on the focus the one before it left.
        input.set_text_focus(field);
        key(c.sym, c.mod, c.repeat);
        poll();
        EXPECT_EQ(input.edit_keys(), c.edits);
        EXPECT_EQ(input.actions(), c.actions);
        EXPECT_EQ(input.back_key_down(), c.back);
    }
    // Without the field, the same keys are the game's again.
    input.release_text_focus(field);
    input.begin_frame();
    key(SDLK_ESCAPE);
    key(SDLK_m);
    // Called directly, because the fixture's poll() would ask to keep the focus that was just
    // released.
    pump.poll(input, geometry);
    input.begin_frame();
    EXPECT_TRUE(input.back_key_down());
    EXPECT_EQ(input.actions(), std::vector<input_action>{input_action::toggle_sound});
    EXPECT_TRUE(input.edit_keys().empty());
}

// The text focus moves when the world acts on a frame, so what follows a press or a key that
// may move it waits for the next poll, to be routed by the focus the world has settled.
TEST_F(event_pump_text, keys_after_a_press_or_a_focus_key_wait_for_the_next_frame) {
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    SDL_Event up = down;
    up.type = SDL_MOUSEBUTTONUP;
    push(down);
    push(up);
    key(SDLK_l);
    text("l");
    pump.poll(input, geometry);
    input.begin_frame();
    EXPECT_EQ(input.presses().size(), 1u);
    EXPECT_FALSE(input.pointer_held()) << "the release belongs to the press's frame";
    EXPECT_EQ(input.text_typed(), "");
    input.set_text_focus(field);  // the press opened the field
    poll();
    EXPECT_EQ(input.text_typed(), "l") << "the typing reaches the field the press opened";

    // Escape leaves the field; a press right after it is the next frame's.
    key(SDLK_ESCAPE);
    push(down);
    poll();
    EXPECT_EQ(input.edit_keys(), (std::vector<edit_key_press>{{edit_key::escape, false}}));
    EXPECT_TRUE(input.presses().empty());
    input.release_text_focus(field);
    pump.poll(input, geometry);
    input.begin_frame();
    EXPECT_EQ(input.presses().size(), 1u);

    // Typing into the field stays in one frame, however much of it is pending.
    input.set_text_focus(field);
    for (const char* piece : {"#f4", "41", "c4"}) {
        key(SDLK_4);
        text(piece);
    }
    key(SDLK_BACKSPACE);
    poll();
    EXPECT_EQ(input.text_typed(), "#f441c4");
    EXPECT_EQ(input.edit_keys(), (std::vector<edit_key_press>{{edit_key::backspace, false}}));
}

TEST_F(event_pump_text, the_pointer_is_followed_between_a_press_and_its_release) {
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    down.button.x = 10;
    down.button.y = 20;
    push(down);
    poll();
    EXPECT_TRUE(input.pointer_held());
    // Window coordinates times the geometry's scale of 2: (10, 20) becomes (20, 40).
    EXPECT_EQ(input.pointer_position(), (engine::vec2{20.0f, 40.0f}));

    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 30;
    move.motion.y = 5;
    push(move);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    // The fractional amount is what counts; the whole-number field stays 0 here, so reading that
    // one instead would lose the scroll. Unlike the position, the wheel isn't scaled.
    wheel.wheel.preciseY = -1.5f;
    wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    push(wheel);
    poll();
    EXPECT_TRUE(input.pointer_held());
    EXPECT_EQ(input.pointer_position(), (engine::vec2{60.0f, 10.0f}));
    EXPECT_FLOAT_EQ(input.wheel(), -1.5f);

    SDL_Event up{};
    up.type = SDL_MOUSEBUTTONUP;
    up.button.button = SDL_BUTTON_LEFT;
    up.button.x = 31;
    up.button.y = 6;
    push(up);
    poll();
    EXPECT_FALSE(input.pointer_held());
    EXPECT_TRUE(input.pointer_released());
    // Wheel travel belongs to the frame it came in and starts again from zero.
    EXPECT_FLOAT_EQ(input.wheel(), 0.0f);
    poll();
    // The release shows for one frame, so a widget that reads it acts once.
    EXPECT_FALSE(input.pointer_released());
}

}  // namespace
