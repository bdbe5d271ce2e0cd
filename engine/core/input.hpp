#pragma once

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

/// The input of one frame: presses in window pixels, the back key and key actions.
class input_state {
  public:
    /// Presses that began this frame, in window pixels (top-left origin).
    const std::vector<vec2>& presses() const { return _presses; }
    /// True when the back key (Escape or the device back button) went down this frame.
    bool back_key_down() const { return _back_down; }
    /// Key and gamepad actions of this frame, in the order they came.
    const std::vector<input_action>& actions() const { return _actions; }

    /// Queues a press for the next frame (back-ends and the test harness call this).
    void queue_press(vec2 pixel) { _queued_presses.push_back(pixel); }
    /// Queues a back key press for the next frame.
    void queue_back_key() { _queued_back = true; }
    /// Queues a key action for the next frame.
    void queue_action(input_action a) { _queued_actions.push_back(a); }

    /// Moves the queued input into the frame that begins.
    void begin_frame() {
        _presses.swap(_queued_presses);
        _queued_presses.clear();
        _actions.swap(_queued_actions);
        _queued_actions.clear();
        _back_down = _queued_back;
        _queued_back = false;
    }

  private:
    std::vector<vec2> _presses;
    std::vector<vec2> _queued_presses;
    std::vector<input_action> _actions;
    std::vector<input_action> _queued_actions;
    bool _back_down = false;
    bool _queued_back = false;
};

}  // namespace engine
