#include "engine/platform/event_pump.hpp"

#include <SDL.h>

#include <cstdlib>
#include <map>
#include <string>

#include "engine/core/log.hpp"

namespace engine {
namespace {

// Each cause has its own bit, so overlapping ones can end in any order. A minimised window that
// also loses focus has 2 | 4 = 6; getting the focus back clears 4 and leaves 2.
enum pause_reason : unsigned {
    in_background = 1u << 0,
    minimised = 1u << 1,  // or hidden
    unfocused = 1u << 2,
};

// A stick counts as pushed past this much of its travel, and as back once under the second.
constexpr int stick_engage = 16000;  // of 32767
// The gap between the two limits absorbs jitter: readings of 16100, 15900 and 16100 make one move,
// since the stick must fall below 8000 before it can count again.
constexpr int stick_release = 8000;  // of 32767

// Declared ahead because the editing table below hands Tab, F11 and Alt+Enter on to it.
bool queue_game_key(input_state& input, SDL_Keycode key, Uint16 mod);

/// What a key does while an input field holds the text focus: editing keys go to the field,
/// keys that type arrive as text input and do nothing here, and only Tab, F11 and Alt+Enter
/// keep their game meaning. `repeat` is true for a key held down.
bool queue_editing_key(input_state& input, SDL_Keycode key, Uint16 mod, bool repeat) {
    // The KMOD masks cover the left and right key alike. Ctrl and the GUI key (Command on a Mac)
    // both count as the command key for the shortcuts.
    const bool shift = (mod & KMOD_SHIFT) != 0;
    const bool command = (mod & (KMOD_CTRL | KMOD_GUI)) != 0;
    const bool alt = (mod & KMOD_ALT) != 0;
    // Queues the edit unless this is a repeat of a key that should act once. It returns true even
    // when it drops the repeat, since the field has still consumed the key. Shift goes along with
    // every edit key.
    const auto edit = [&](edit_key k, bool repeats_when_held) {
        if (!repeat || repeats_when_held) {
            input.queue_edit_key(k, shift);
        }
        return true;
    };
    switch (key) {
        case SDLK_BACKSPACE:
            return edit(edit_key::backspace, true);
        case SDLK_DELETE:
            return edit(edit_key::delete_forward, true);
        case SDLK_LEFT:
            return edit(edit_key::left, true);
        case SDLK_RIGHT:
            return edit(edit_key::right, true);
        // Up acts as Home and Down as End, so neither moves the game's focus while a field is
        // edited.
        case SDLK_HOME:
        case SDLK_UP:
            return edit(edit_key::home, false);
        case SDLK_END:
        case SDLK_DOWN:
            return edit(edit_key::end, false);
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return alt ? queue_game_key(input, key, mod) : edit(edit_key::enter, false);
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            return edit(edit_key::escape, false);
        case SDLK_TAB:
        case SDLK_F11:
            // A held Tab keeps stepping through the focus, while a held F11 switches the screen
            // mode once; its repeats are swallowed.
            return !repeat || key == SDLK_TAB ? queue_game_key(input, key, mod) : true;
        // Without the command key the letter is only swallowed here, because its character arrives
        // separately as SDL_TEXTINPUT. Passing it on would make typing an "a" also move left.
        case SDLK_a:
            return command ? edit(edit_key::select_all, false) : true;
        case SDLK_c:
            return command ? edit(edit_key::copy, false) : true;
        case SDLK_x:
            return command ? edit(edit_key::cut, false) : true;
        case SDLK_v:
            return command ? edit(edit_key::paste, true) : true;
        default:
            return true;
    }
}

/// True for a left press of a mouse or a finger; SDL's mouse copy of a touch is no press.
bool is_press(const SDL_Event& e) {
    return e.type == SDL_FINGERDOWN ||
           (e.type == SDL_MOUSEBUTTONDOWN && e.button.which != SDL_TOUCH_MOUSEID &&
            e.button.button == SDL_BUTTON_LEFT);
}

/// True for the events whose meaning depends on where the text focus is.
bool routed_by_focus(const SDL_Event& e) {
    return is_press(e) || e.type == SDL_KEYDOWN || e.type == SDL_TEXTINPUT ||
           e.type == SDL_CONTROLLERBUTTONDOWN;
}

/// True for the events after which the world may move the text focus: a press (it may open a
/// field or leave one), a gamepad button, a key that presses the focused widget, and a key that
/// ends the editing of the focused field.
bool may_move_focus(const SDL_Event& e, bool field_focused) {
    if (is_press(e) || e.type == SDL_CONTROLLERBUTTONDOWN) {
        return true;
    }
    if (e.type != SDL_KEYDOWN) {
        return false;
    }
    switch (e.key.keysym.sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return true;
        case SDLK_SPACE:
            return !field_focused;
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
        case SDLK_TAB:
            return field_focused;
        default:
            return false;
    }
}

/// What a key does in the game; one table for the window and the scripted mode.
bool queue_key(input_state& input, SDL_Keycode key, Uint16 mod) {
    // Only queue_named_key can take this branch, as handle sends keys to the editing table itself
    // when there is a text focus. A scripted key therefore always counts as a fresh press, hence
    // the false.
    if (input.text_focus() != nullptr) {
        return queue_editing_key(input, key, mod, false);
    }
    return queue_game_key(input, key, mod);
}

// Returns false for a key with no game meaning; handle ignores that, but queue_named_key passes it
// to its caller. Shift matters only for Tab and Alt only for Enter. Other modifiers are not looked
// at, so Ctrl+A without a text focus moves left just as A does.
bool queue_game_key(input_state& input, SDL_Keycode key, Uint16 mod) {
    const bool alt = (mod & KMOD_ALT) != 0;
    const bool shift = (mod & KMOD_SHIFT) != 0;
    switch (key) {
        case SDLK_ESCAPE:
        // SDLK_AC_BACK is what Android's back button sends, so it shares the path of Escape.
        case SDLK_AC_BACK:
            input.queue_back_key();
            return true;
        case SDLK_LEFT:
        case SDLK_a:
            input.queue_action(input_action::move_left);
            return true;
        case SDLK_RIGHT:
        case SDLK_d:
            input.queue_action(input_action::move_right);
            return true;
        case SDLK_UP:
        case SDLK_w:
            input.queue_action(input_action::move_up);
            return true;
        case SDLK_DOWN:
        case SDLK_s:
            input.queue_action(input_action::move_down);
            return true;
        case SDLK_TAB:
            input.queue_action(shift ? input_action::focus_previous : input_action::focus_next);
            return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            // Alt+Enter is the desktop's full-screen key, never a press.
            input.queue_action(alt ? input_action::toggle_fullscreen : input_action::press_focused);
            return true;
        case SDLK_SPACE:
            input.queue_action(input_action::press_focused);
            return true;
        case SDLK_m:
            input.queue_action(input_action::toggle_sound);
            return true;
        case SDLK_F11:
            input.queue_action(input_action::toggle_fullscreen);
            return true;
        default:
            return false;
    }
}

// Asked only about repeat events outside a text field. A key missing here, such as Space, M or
// F11, acts once however long it is held, so a toggle does not flicker.
bool repeats(SDL_Keycode key) {
    switch (key) {
        case SDLK_LEFT:
        case SDLK_RIGHT:
        case SDLK_UP:
        case SDLK_DOWN:
        case SDLK_a:
        case SDLK_d:
        case SDLK_w:
        case SDLK_s:
        case SDLK_TAB:
            return true;
        default:
            return false;
    }
}

// One scripted key: the name a caller writes, and the key code and modifiers that a real key event
// would carry.
struct named_key {
    std::string_view name;
    SDL_Keycode key;
    Uint16 mod;
};

// Names are matched exactly, in lower case and with the modifier first. One side's modifier is
// enough, since the key tables test masks that include both sides. A new key needs a row here and
// a case in the table that handles it.
constexpr named_key key_names[] = {
    {"back", SDLK_ESCAPE, KMOD_NONE},
    {"left", SDLK_LEFT, KMOD_NONE},
    {"right", SDLK_RIGHT, KMOD_NONE},
    {"up", SDLK_UP, KMOD_NONE},
    {"down", SDLK_DOWN, KMOD_NONE},
    {"w", SDLK_w, KMOD_NONE},
    {"a", SDLK_a, KMOD_NONE},
    {"s", SDLK_s, KMOD_NONE},
    {"d", SDLK_d, KMOD_NONE},
    {"enter", SDLK_RETURN, KMOD_NONE},
    {"space", SDLK_SPACE, KMOD_NONE},
    {"tab", SDLK_TAB, KMOD_NONE},
    {"shift+tab", SDLK_TAB, KMOD_LSHIFT},
    {"m", SDLK_m, KMOD_NONE},
    {"f11", SDLK_F11, KMOD_NONE},
    {"alt+enter", SDLK_RETURN, KMOD_LALT},
    // Editing keys, for an input field that holds the text focus ("escape" is "back" there).
    {"escape", SDLK_ESCAPE, KMOD_NONE},
    {"backspace", SDLK_BACKSPACE, KMOD_NONE},
    {"delete", SDLK_DELETE, KMOD_NONE},
    {"home", SDLK_HOME, KMOD_NONE},
    {"end", SDLK_END, KMOD_NONE},
    {"shift+left", SDLK_LEFT, KMOD_LSHIFT},
    {"shift+right", SDLK_RIGHT, KMOD_LSHIFT},
    {"shift+home", SDLK_HOME, KMOD_LSHIFT},
    {"shift+end", SDLK_END, KMOD_LSHIFT},
    {"ctrl+a", SDLK_a, KMOD_LCTRL},
    {"ctrl+c", SDLK_c, KMOD_LCTRL},
    {"ctrl+x", SDLK_x, KMOD_LCTRL},
    {"ctrl+v", SDLK_v, KMOD_LCTRL},
};

}  // namespace

// Owns the controller handles: each one in the map stays open until remove or close_all closes it.
struct event_pump::gamepads {
    struct pad {
        SDL_GameController* controller = nullptr;
        int stick_x = 0;  // -1, 0 or 1: the direction the left stick is held in
        int stick_y = 0;
    };
    // True only while this object holds a successful start of SDL's controller subsystem, which
    // close_all must then give back.
    bool opened = false;
    // Keyed by instance id, which later axis and removal events carry. A device index would not
    // do, as it can change when pads come and go.
    std::map<SDL_JoystickID, pad> pads;

    void add(int device_index) {
        SDL_GameController* c = SDL_GameControllerOpen(device_index);
        if (c == nullptr) {
            log_error(std::string("Could not open a gamepad: ") + SDL_GetError());
            return;
        }
        const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
        // SDL counts the opens of a device, so the close below undoes only this extra one. The
        // entry already in the map keeps its handle and stick state.
        if (pads.count(id) != 0) {
            SDL_GameControllerClose(c);  // the same pad reported twice: one handle is enough
            return;
        }
        pads[id].controller = c;
        const char* name = SDL_GameControllerName(c);
        log_info(std::string("Gamepad connected: ") + (name != nullptr ? name : "unnamed"));
    }

    void remove(SDL_JoystickID id) {
        auto it = pads.find(id);
        // A pad that could not be opened has no entry, so its removal is ignored.
        if (it == pads.end()) {
            return;
        }
        SDL_GameControllerClose(it->second.controller);
        // Erasing the entry also forgets the held stick direction, so a pad plugged in again
        // starts centred.
        pads.erase(it);
        log_info("Gamepad disconnected");
    }

    // Handles are closed before the subsystem they belong to is shut down. Clearing the map and
    // the flag makes a second call do nothing.
    void close_all() {
        for (auto& [id, p] : pads) {
            (void)id;
            SDL_GameControllerClose(p.controller);
        }
        pads.clear();
        if (opened) {
            SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
            opened = false;
        }
    }
};

event_pump::event_pump() : _pads(std::make_unique<gamepads>()) {}

event_pump::~event_pump() {
    _pads->close_all();
}

void event_pump::open_gamepads() {
    if (_pads->opened) {
        return;
    }
    // A failure is logged and leaves the flag false, so the game runs on without pads and a later
    // call tries again.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        log_info(std::string("Gamepads are not available: ") + SDL_GetError());
        return;
    }
    // Pads already plugged in arrive as device-added events, like those plugged in later.
    _pads->opened = true;
}

// Sets or clears one reason bit and calls on_pause_changed only when the answer of paused()
// differs from before. A second cause arriving during a pause is thus recorded without a second
// call.
void event_pump::set_reason(unsigned reason, bool on) {
    const bool was_paused = paused();
    _reasons = on ? (_reasons | reason) : (_reasons & ~reason);
    if (was_paused != paused() && on_pause_changed) {
        on_pause_changed(paused());
    }
}

bool event_pump::poll(input_state& input, const geometry& g) {
    // The platform's text input (and a phone's screen keyboard) is on only while a field wants it.
    const bool wants_text = input.text_focus() != nullptr;
    if (wants_text != _text_input_on) {
        if (wants_text) {
            SDL_StartTextInput();
        } else {
            SDL_StopTextInput();
        }
        _text_input_on = wants_text;
    }
    bool open = true;
    bool focus_may_move = false;
    SDL_Event e;
    SDL_PumpEvents();
    while (SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        // Where a key or a press goes depends on the text focus, which the world moves only
        // when it acts on the frame: after a press or a key that may move it, the next key or
        // press waits for the next frame, so that it lands where the player meant.
        if (focus_may_move && routed_by_focus(e)) {
            break;
        }
        SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        focus_may_move = focus_may_move || may_move_focus(e, input.text_focus() != nullptr);
        handle(e, input, g, open);
    }
    return open;
}

namespace {

void queue_gamepad_button(input_state& input, int button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            input.queue_action(input_action::move_left);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            input.queue_action(input_action::move_right);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            input.queue_action(input_action::move_up);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            input.queue_action(input_action::move_down);
            break;
        case SDL_CONTROLLER_BUTTON_A:
        case SDL_CONTROLLER_BUTTON_START:
            input.queue_action(input_action::press_focused);
            break;
        case SDL_CONTROLLER_BUTTON_B:
        case SDL_CONTROLLER_BUTTON_BACK:
            input.queue_back_key();
            break;
        default:
            break;
    }
}

}  // namespace

void event_pump::handle(const SDL_Event& e, input_state& input, const geometry& g, bool& open) {
    switch (e.type) {
        case SDL_QUIT:
            open = false;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEWHEEL:
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            handle_pointer(e, input, g);
            break;
        case SDL_TEXTINPUT:
        case SDL_KEYDOWN:
            handle_key(e, input);
            break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERAXISMOTION:
            handle_gamepad(e, input);
            break;
        case SDL_WINDOWEVENT:
            handle_window(e);
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            set_reason(in_background, true);
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            set_reason(in_background, false);
            break;
        default:
            break;
    }
}

void event_pump::handle_pointer(const SDL_Event& e, input_state& input, const geometry& g) {
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
            // A touch also arrives as a synthesised mouse press: it counts once, as a touch.
            if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT) {
                input.queue_press(
                    {e.button.x * g.pixels_per_point_x, e.button.y * g.pixels_per_point_y});
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT) {
                input.queue_pointer_move(
                    {e.button.x * g.pixels_per_point_x, e.button.y * g.pixels_per_point_y});
                input.queue_pointer_release();
            }
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which != SDL_TOUCH_MOUSEID) {
                input.queue_pointer_move(
                    {e.motion.x * g.pixels_per_point_x, e.motion.y * g.pixels_per_point_y});
            }
            break;
        case SDL_MOUSEWHEEL: {
            float notches = e.wheel.preciseY;
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                notches = -notches;
            }
            input.queue_wheel(notches);
            break;
        }
        case SDL_FINGERDOWN:
            input.queue_press({e.tfinger.x * g.width, e.tfinger.y * g.height});
            break;
        case SDL_FINGERMOTION:
            input.queue_pointer_move({e.tfinger.x * g.width, e.tfinger.y * g.height});
            break;
        case SDL_FINGERUP:
            input.queue_pointer_move({e.tfinger.x * g.width, e.tfinger.y * g.height});
            input.queue_pointer_release();
            break;
        default:
            break;
    }
}

void event_pump::handle_key(const SDL_Event& e, input_state& input) {
    if (e.type == SDL_TEXTINPUT) {
        // Composition (SDL_TEXTEDITING) is left to the input method; only committed text counts.
        if (input.text_focus() != nullptr) {
            input.queue_text(e.text.text);
        }
    } else if (input.text_focus() != nullptr) {
        queue_editing_key(input, e.key.keysym.sym, e.key.keysym.mod, e.key.repeat != 0);
    } else if (e.key.repeat == 0 || repeats(e.key.keysym.sym)) {
        // Held moves repeat like a text cursor; a held Escape or Enter acts once.
        queue_key(input, e.key.keysym.sym, e.key.keysym.mod);
    }
}

void event_pump::handle_gamepad(const SDL_Event& e, input_state& input) {
    switch (e.type) {
        case SDL_CONTROLLERDEVICEADDED:
            _pads->add(e.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            _pads->remove(e.cdevice.which);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            queue_gamepad_button(input, e.cbutton.button);
            break;
        case SDL_CONTROLLERAXISMOTION:
            handle_stick(e.caxis.which, e.caxis.axis, e.caxis.value, input);
            break;
        default:
            break;
    }
}

void event_pump::handle_stick(int pad, int axis, int value, input_state& input) {
    auto it = _pads->pads.find(pad);
    if (it == _pads->pads.end() ||
        (axis != SDL_CONTROLLER_AXIS_LEFTX && axis != SDL_CONTROLLER_AXIS_LEFTY)) {
        return;
    }
    const bool horizontal = axis == SDL_CONTROLLER_AXIS_LEFTX;
    int& held = horizontal ? it->second.stick_x : it->second.stick_y;
    // One move per push of the stick, not one per motion event.
    if (held == 0 && std::abs(value) >= stick_engage) {
        held = value > 0 ? 1 : -1;
        if (horizontal) {
            input.queue_action(held > 0 ? input_action::move_right : input_action::move_left);
        } else {
            input.queue_action(held > 0 ? input_action::move_down : input_action::move_up);
        }
    } else if (held != 0 && std::abs(value) < stick_release) {
        held = 0;
    }
}

void event_pump::handle_window(const SDL_Event& e) {
    switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_EXPOSED:  // what was shown is gone: draw it again
            if (on_resized) {
                on_resized();
            }
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            set_reason(minimised, true);
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN:
            set_reason(minimised, false);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            set_reason(unfocused, true);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            set_reason(unfocused, false);
            break;
        default:
            break;
    }
}

// Returns false for an unknown name and also for a known key that does nothing at the moment:
// "home" is false without a text focus and true with one.
bool queue_named_key(input_state& input, std::string_view name) {
    for (const named_key& k : key_names) {
        if (k.name == name) {
            return queue_key(input, k.key, k.mod);
        }
    }
    return false;
}

// Joins the names in table order, as in "back, left, right"; the separator is left out while the
// text is still empty.
std::string named_keys() {
    std::string names;
    for (const named_key& k : key_names) {
        names += (names.empty() ? "" : ", ") + std::string(k.name);
    }
    return names;
}

}  // namespace engine
