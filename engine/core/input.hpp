#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.hpp"

namespace engine {

/// What a key or a gamepad button asks for, beyond a press at a point and the back key.
enum class input_action {
    move_left,
    move_right,
    move_up,
    move_down,
    focus_next,
    focus_previous,
    press_focused,
    toggle_sound,
    toggle_fullscreen,
};

/// A key that edits the text of the focused input field; it reaches the field instead of the
/// game while a field holds the text focus.
enum class edit_key {
    backspace,
    delete_forward,
    left,
    right,
    home,
    end,
    enter,
    escape,
    select_all,
    copy,
    cut,
    paste,
};

/// One editing key as it went down, with Shift held or not (Shift extends a selection).
struct edit_key_press {
    edit_key key = edit_key::enter;
    bool shift = false;
    friend bool operator==(const edit_key_press&, const edit_key_press&) = default;
};

/// A pointer's button or finger going down or coming up, at a window pixel.
struct pointer_event {
    vec2 pixel;
    bool down = true;
    friend bool operator==(const pointer_event&, const pointer_event&) = default;
};

/// The input of one frame: presses in window pixels, the back key and key actions, and for the
/// widgets that need them the pointer, the wheel, typed text and editing keys.
class input_state {
  public:
    /// Presses that began this frame, in window pixels (top-left origin).
    const std::vector<vec2>& presses() const { return _presses; }
    /// The presses and releases of this frame in the order they came: two clicks within one
    /// frame are press, release, press, release, so that each release meets its own press.
    const std::vector<pointer_event>& pointer_events() const { return _pointer_events; }
    /// True when the back key (Escape or the device back button) went down this frame.
    bool back_key_down() const { return _back_down; }
    /// Key and gamepad actions of this frame, in the order they came.
    const std::vector<input_action>& actions() const { return _actions; }

    /// Queues a press for the next frame (back-ends and the test harness call this).
    void queue_press(vec2 pixel) {
        _queued_presses.push_back(pixel);
        _queued_pointer_events.push_back({pixel, true});
        _queued_place = pixel;
    }
    /// Queues a back key press for the next frame.
    void queue_back_key() { _queued_back = true; }
    /// Queues a key action for the next frame.
    void queue_action(input_action a) { _queued_actions.push_back(a); }

    /// Where the mouse pointer (or a touching finger) is, in window pixels; the last known place.
    vec2 pointer_position() const { return _pointer; }
    /// True while the primary button or a finger is held down (it went down on a press).
    bool pointer_held() const { return _held; }
    /// True when the primary button or the finger came up this frame.
    bool pointer_released() const { return _released; }
    /// Wheel turns of this frame: positive scrolls up (towards the start), in notches.
    float wheel() const { return _wheel; }
    /// UTF-8 text typed this frame, for the input field that holds the text focus.
    const std::string& text_typed() const { return _text; }
    /// Editing keys of this frame, in the order they came.
    const std::vector<edit_key_press>& edit_keys() const { return _edit_keys; }

    void queue_pointer_move(vec2 pixel) {
        _queued_pointer = pixel;
        _pointer_moved = true;
        _queued_place = pixel;
    }
    /// Queues the release of the button or finger where the pointer is (its last queued place).
    void queue_pointer_release() {
        _queued_release = true;
        _queued_pointer_events.push_back({_queued_place.value_or(_pointer), false});
    }
    /// A whole click at a pixel: the press, the pointer there, the release.
    void queue_click(vec2 pixel) {
        queue_press(pixel);
        queue_pointer_move(pixel);
        queue_pointer_release();
    }
    void queue_wheel(float notches) { _queued_wheel += notches; }
    void queue_text(std::string_view utf8) { _queued_text.append(utf8); }
    void queue_edit_key(edit_key key, bool shift = false) {
        _queued_edit_keys.push_back({key, shift});
    }

    /// The input field that takes typed text and editing keys, or null: while one is set, the
    /// keys that type or edit go to it and not to the game's actions; the back-end starts and
    /// stops the platform's text input to match. The holder keeps it by calling
    /// keep_text_focus every frame: a frame without that call (the field was hidden or went)
    /// ends it, so the keys can never stay captured by a field that is gone.
    const void* text_focus() const { return _text_focus; }
    void set_text_focus(const void* owner) {
        _text_focus = owner;
        _text_focus_kept = owner != nullptr;
    }
    void keep_text_focus(const void* owner) {
        if (owner != nullptr && _text_focus == owner) {
            _text_focus_kept = true;
        }
    }
    /// Clears the text focus if `owner` holds it.
    void release_text_focus(const void* owner) {
        if (_text_focus == owner) {
            _text_focus = nullptr;
            _text_focus_kept = false;
        }
    }

    /// Moves the queued input into the frame that begins.
    void begin_frame() {
        _presses.swap(_queued_presses);
        _queued_presses.clear();
        _pointer_events.swap(_queued_pointer_events);
        _queued_pointer_events.clear();
        _queued_place.reset();
        _actions.swap(_queued_actions);
        _queued_actions.clear();
        _back_down = _queued_back;
        _queued_back = false;
        if (_pointer_moved) {
            _pointer = _queued_pointer;
            _pointer_moved = false;
        }
        if (!_presses.empty()) {
            _pointer = _presses.back();
            _held = true;
        }
        _released = _queued_release;
        if (_queued_release) {
            _held = false;
            _queued_release = false;
        }
        _wheel = _queued_wheel;
        _queued_wheel = 0.0f;
        _text.swap(_queued_text);
        _queued_text.clear();
        _edit_keys.swap(_queued_edit_keys);
        _queued_edit_keys.clear();
        if (!_text_focus_kept) {
            _text_focus = nullptr;
        }
        _text_focus_kept = false;
    }

  private:
    std::vector<vec2> _presses;
    std::vector<vec2> _queued_presses;
    std::vector<pointer_event> _pointer_events;
    std::vector<pointer_event> _queued_pointer_events;
    std::vector<input_action> _actions;
    std::vector<input_action> _queued_actions;
    bool _back_down = false;
    bool _queued_back = false;

    vec2 _pointer;
    vec2 _queued_pointer;
    bool _pointer_moved = false;
    std::optional<vec2> _queued_place;  // the latest queued press or move, where a release is
    bool _held = false;
    bool _released = false;
    bool _queued_release = false;
    float _wheel = 0.0f;
    float _queued_wheel = 0.0f;
    std::string _text;
    std::string _queued_text;
    std::vector<edit_key_press> _edit_keys;
    std::vector<edit_key_press> _queued_edit_keys;
    const void* _text_focus = nullptr;
    bool _text_focus_kept = false;  // the holder asked to keep it since the last frame began
};

}  // namespace engine
