#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/input.hpp"

union SDL_Event;

namespace engine {

/// Turns the platform's events into a frame's input: pointer and touch presses, the back key,
/// keyboard and gamepad actions, and the window's pause and size changes; while an input field
/// holds the text focus, typed text and editing keys instead of the keys' game actions. Drawing
/// knows nothing of it.
class event_pump {
  public:
    /// How window coordinates map to the drawable's pixels (high-DPI windows differ).
    struct geometry {
        float pixels_per_point_x = 1.0f;
        float pixels_per_point_y = 1.0f;
        int width = 1;   // drawable pixels
        int height = 1;  // drawable pixels
    };

    event_pump();
    ~event_pump();
    event_pump(const event_pump&) = delete;
    event_pump& operator=(const event_pump&) = delete;

    /// Opens the game controller subsystem so that gamepads are seen as they are plugged in.
    void open_gamepads();

    /// Moves the pending events into `input`, but after a press or a key that may move the text
    /// focus the next key or press stays pending for the next call; false once the window was
    /// asked to close.
    bool poll(input_state& input, const geometry& g);

    /// Called when the drawable size may have changed, or the window must be drawn again.
    std::function<void()> on_resized;
    /// Called with true when the game should pause (background, minimised, focus lost) and
    /// with false when none of these holds any more.
    std::function<void(bool)> on_pause_changed;

    /// True while the game is paused by one of the window's states.
    bool paused() const { return _reasons != 0; }

  private:
    void handle(const SDL_Event& e, input_state& input, const geometry& g, bool& open);
    void handle_pointer(const SDL_Event& e, input_state& input, const geometry& g);
    void handle_key(const SDL_Event& e, input_state& input);
    void handle_gamepad(const SDL_Event& e, input_state& input);
    void handle_stick(int pad, int axis, int value, input_state& input);
    void handle_window(const SDL_Event& e);
    void set_reason(unsigned reason, bool on);

    struct gamepads;
    std::unique_ptr<gamepads> _pads;
    unsigned _reasons = 0;
    bool _text_input_on = false;  // whether SDL_StartTextInput is in force
};

/// Queues what a key does, by the key's name as the scripted mode writes it ("back", "left",
/// "enter", "shift+tab", "m", "f11", "backspace", "ctrl+v", …), through the same table as the
/// keyboard: while an input field holds the text focus it edits the field. False for a name
/// that is no key of the game.
bool queue_named_key(input_state& input, std::string_view name);
/// The key names queue_named_key takes, separated by ", ".
std::string named_keys();

}  // namespace engine
