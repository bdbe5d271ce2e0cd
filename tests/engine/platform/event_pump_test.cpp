/*
 * Feeds hand-made SDL events to the event pump and checks the input they leave behind. A helper
 * queues an event, the fixture's poll() runs the pump into the input state, and frame_of() begins
 * a frame and writes it out as one string to compare. An event has to be pushed before the poll
 * that is to see it. The pump carries its pause and gamepad state from one poll to the next, while
 * the geometry is handed in afresh each time.
 */
#include "engine/platform/event_pump.hpp"
#include "sdl_events.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::input_action;

/// What one frame's input holds, written out for comparison.
std::string frame_of(engine::input_state& input) {
    // Has to come first: the getters below report the frame that begins here, filled with the
    // input queued before it.
    input.begin_frame();
    std::string out = input.back_key_down() ? "back" : "";
    // Indexed by the value of the action, so the order must follow the enum, and a new action
    // needs its name at the same place.
    static const char* names[] = {"left",     "right", "up",    "down",      "next",
                                  "previous", "press", "sound", "fullscreen"};
    for (input_action a : input.actions()) {
        out += (out.empty() ? "" : " ") + std::string(names[static_cast<int>(a)]);
    }
    for (auto p : input.presses()) {
        out += (out.empty() ? "" : " ") + std::string("press@") +
               std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y));
    }
    return out;
}

// The fixture has the same name as the class it tests, so the tested one must be written
// engine::event_pump, in here as well.
class event_pump : public engine_testing_events::sdl_events {
  protected:
    void window_event(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        push(e);
    }
    std::string poll() {
        // The result is dropped here, so the test of the closed window calls the pump itself.
        pump.poll(input, geometry);
        return frame_of(input);
    }

    engine::event_pump pump;
    engine::input_state input;
    // Two scale factors for mouse coordinates, then the drawable size that a touch's 0 to 1 range
    // is multiplied by.
    engine::event_pump::geometry geometry{2.0f, 2.0f, 2560, 1440};
};

TEST_F(event_pump, keys_become_the_game_s_actions) {
    struct key_case {
        SDL_Keycode sym;
        Uint16 mod;
        Uint8 repeat;
        const char* frame;
    };
    // A held key repeats for moves (Right with repeat 1 is still "right") but not for Escape,
    // Return or M, which would otherwise fire over and over. Alt turns Return from a press into
    // the full screen switch.
    const key_case cases[] = {
        {SDLK_ESCAPE, KMOD_NONE, 0, "back"},
        {SDLK_AC_BACK, KMOD_NONE, 0, "back"},
        {SDLK_ESCAPE, KMOD_NONE, 1, ""},
        {SDLK_LEFT, KMOD_NONE, 0, "left"},
        {SDLK_a, KMOD_NONE, 0, "left"},
        {SDLK_RIGHT, KMOD_NONE, 1, "right"},
        {SDLK_d, KMOD_NONE, 0, "right"},
        {SDLK_w, KMOD_NONE, 0, "up"},
        {SDLK_DOWN, KMOD_NONE, 0, "down"},
        {SDLK_s, KMOD_NONE, 0, "down"},
        {SDLK_TAB, KMOD_NONE, 0, "next"},
        {SDLK_TAB, KMOD_LSHIFT, 0, "previous"},
        {SDLK_RETURN, KMOD_NONE, 0, "press"},
        {SDLK_RETURN, KMOD_NONE, 1, ""},
        {SDLK_KP_ENTER, KMOD_NONE, 0, "press"},
        {SDLK_SPACE, KMOD_NONE, 0, "press"},
        {SDLK_RETURN, KMOD_RALT, 0, "fullscreen"},
        {SDLK_F11, KMOD_NONE, 0, "fullscreen"},
        {SDLK_m, KMOD_NONE, 0, "sound"},
        {SDLK_m, KMOD_NONE, 1, ""},
        {SDLK_q, KMOD_NONE, 0, ""},
    };
    for (const key_case& c : cases) {
        key(c.sym, c.mod, c.repeat);
        EXPECT_EQ(poll(), c.frame)
            << SDL_GetKeyName(c.sym) << " mod " << c.mod << " repeat " << int(c.repeat);
    }
}

TEST_F(event_pump, the_scripted_key_names_act_as_the_keys_do) {
    for (const char* name : {"back", "left", "right", "up", "down", "w", "a", "s", "d", "enter",
                             "space", "tab", "shift+tab", "m", "f11", "alt+enter"}) {
        EXPECT_TRUE(engine::queue_named_key(input, name)) << name;
    }
    // The names go straight into the input state without the pump, so one frame holds them all, in
    // the order they were queued.
    EXPECT_EQ(frame_of(input),
              "back left right up down up left down right press press next previous sound "
              "fullscreen fullscreen");
    EXPECT_FALSE(engine::queue_named_key(input, "q"));
    EXPECT_FALSE(engine::queue_named_key(input, "Enter"));
    EXPECT_NE(engine::named_keys().find("shift+tab"), std::string::npos);
}

TEST_F(event_pump, mouse_presses_are_scaled_to_drawable_pixels_and_a_touch_counts_once) {
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    down.button.x = 100;
    down.button.y = 50;
    push(down);
    EXPECT_EQ(poll(), "press@200,100");
    // Were the copy counted too, the frame would also hold "press@200,100" beside the finger's 0.5
    // * 2560 = 1280 and 0.25 * 1440 = 360.
    down.button.which = SDL_TOUCH_MOUSEID;  // SDL's copy of a touch
    push(down);
    SDL_Event finger{};
    finger.type = SDL_FINGERDOWN;
    finger.tfinger.x = 0.5f;
    finger.tfinger.y = 0.25f;
    push(finger);
    EXPECT_EQ(poll(), "press@1280,360");
}

TEST_F(event_pump, the_game_pauses_while_any_of_background_minimised_or_unfocused_holds) {
    std::vector<bool> changes;
    pump.on_pause_changed = [&changes](bool paused) { changes.push_back(paused); };
    window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    poll();
    EXPECT_EQ(changes, std::vector<bool>{true});
    window_event(SDL_WINDOWEVENT_MINIMIZED);
    // Focus is back, but the minimised state from the same poll still holds, so the callback must
    // not run again.
    window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
    poll();
    EXPECT_EQ(changes, std::vector<bool>{true}) << "still minimised";
    EXPECT_TRUE(pump.paused());
    window_event(SDL_WINDOWEVENT_RESTORED);
    poll();
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    SDL_Event bg{};
    bg.type = SDL_APP_WILLENTERBACKGROUND;
    push(bg);
    poll();
    bg.type = SDL_APP_DIDENTERFOREGROUND;
    push(bg);
    poll();
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true, false}));
    EXPECT_FALSE(pump.paused());
}

TEST_F(event_pump, a_closed_window_ends_the_loop) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    EXPECT_FALSE(pump.poll(input, geometry));
    // The quit counts for the poll that met it and isn't remembered.
    EXPECT_TRUE(pump.poll(input, geometry));
}

TEST_F(event_pump, a_gamepad_plugged_in_later_moves_presses_and_goes_back) {
    pump.open_gamepads();
    const int index = SDL_JoystickAttachVirtual(
        SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    EXPECT_EQ(poll(), "");  // the pad arrives and is opened
    // SDL counts the openings of a joystick, so this handle shares the device with the pump's and
    // serves to set its state.
    SDL_Joystick* stick = SDL_JoystickOpen(index);
    ASSERT_NE(stick, nullptr) << SDL_GetError();

    auto tap = [&](SDL_GameControllerButton b) {
        SDL_JoystickSetVirtualButton(stick, b, 1);
        std::string frame = poll();
        SDL_JoystickSetVirtualButton(stick, b, 0);
        // A virtual button's state is applied when SDL next updates its joysticks, so the release
        // needs a poll of its own before the next tap.
        poll();
        return frame;
    };
    EXPECT_EQ(tap(SDL_CONTROLLER_BUTTON_DPAD_RIGHT), "right");
    EXPECT_EQ(tap(SDL_CONTROLLER_BUTTON_DPAD_UP), "up");
    EXPECT_EQ(tap(SDL_CONTROLLER_BUTTON_A), "press");
    EXPECT_EQ(tap(SDL_CONTROLLER_BUTTON_B), "back");

    // The stick moves once per push, however far it travels, and again after it came back.
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, -20000);
    EXPECT_EQ(poll(), "left");
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, -32000);
    EXPECT_EQ(poll(), "");
    // Back at the centre the stick is armed again; the return itself is no move.
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, 0);
    EXPECT_EQ(poll(), "");
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, 25000);
    EXPECT_EQ(poll(), "down");

    SDL_JoystickClose(stick);
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
    EXPECT_EQ(poll(), "");  // unplugged: its handle is closed without a trace
}

}  // namespace
