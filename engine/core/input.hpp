#pragma once

#include <vector>

#include "engine/core/math.hpp"

namespace engine {

/// The input of one frame: presses in window pixels and the back key.
class input_state {
  public:
    /// Presses that began this frame, in window pixels (top-left origin).
    const std::vector<vec2>& presses() const { return _presses; }
    /// True when the back key (Escape or the device back button) went down this frame.
    bool back_key_down() const { return _back_down; }

    /// Queues a press for the next frame (back-ends and the test harness call this).
    void queue_press(vec2 pixel) { _queued_presses.push_back(pixel); }
    /// Queues a back key press for the next frame.
    void queue_back_key() { _queued_back = true; }

    /// Moves the queued input into the frame that begins.
    void begin_frame() {
        _presses.swap(_queued_presses);
        _queued_presses.clear();
        _back_down = _queued_back;
        _queued_back = false;
    }

  private:
    std::vector<vec2> _presses;
    std::vector<vec2> _queued_presses;
    bool _back_down = false;
    bool _queued_back = false;
};

}  // namespace engine
