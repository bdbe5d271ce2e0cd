#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/collider.hpp"
#include "engine/core/event.hpp"
#include "engine/core/input.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_element.hpp"

namespace engine {

/// A one-line text input. A click (or Enter on the focused field) starts editing; text arrives
/// through the platform's text input; a caret and a selection (Shift with the arrows, Home and
/// End, or the mouse) mark where it goes; copy, cut and paste go through the clipboard. Enter
/// applies the text, Escape, Tab or a click elsewhere leave the field. One field edits at a time:
/// starting another ends the first. Control characters never enter the text, invalid UTF-8 is
/// replaced, and the text holds at most `character_limit` code points.
class input_field : public press_target {
  public:
    /// Shows the content; the field sets what part of it shows and aligns it left.
    text* text_component = nullptr;
    /// Shown while the content is empty and the field is not being edited; may be null.
    text* placeholder = nullptr;
    bool interactable = true;
    /// Most code points the text holds; 0 for no limit.
    std::size_t character_limit = 256;

    /// The text after an edit by the designer (typing, deleting, cutting, pasting).
    event<const std::string&> value_changed;
    /// Enter was pressed; the text is applied.
    event<const std::string&> submitted;
    /// Editing ended, by any way.
    event<const std::string&> end_edit;

    const std::string& get_text() const { return _text; }
    /// Replaces the text (cleaned and limited as typed text is); raises no event.
    void set_text(std::string_view text);

    bool is_editing() const { return _editing; }
    /// Starts editing, with the whole text selected or the caret at its end.
    void activate(bool select_all = true);
    /// Ends editing, keeping the text.
    void deactivate();

    /// Caret and selection anchor as byte offsets into the text, on code point boundaries.
    std::size_t caret() const { return _caret; }
    std::size_t anchor() const { return _anchor; }
    std::string selected_text() const;
    /// The part of the text the text element shows now (a long text scrolls with the caret).
    const std::string& shown_text() const { return _shown; }

    /// Where the caret and the selection are drawn, in the text element's local units.
    struct caret_layout {
        bool caret_visible = false;
        float caret_x = 0.0f;
        bool has_selection = false;
        float selection_x0 = 0.0f;
        float selection_x1 = 0.0f;
    };
    caret_layout layout() const;

    void awake() override;
    void update() override;
    void on_destroy() override;
    bool accepts_press(vec2 pixel) const override;
    void press() override;
    int press_order() const override;
    std::optional<rect> focus_bounds() const override;

  private:
    struct metrics {
        std::string font;
        int px = 0;
        float ppu = 1.0f;    // window pixels per unit of the text element
        float width = 0.0f;  // of the text element's rectangle, in units
        float left = 0.0f;   // its left edge, in its local units
    };
    bool inside(vec2 pixel) const;
    void finish(bool submit);
    void insert(std::string_view raw);
    bool erase_selection();
    void move_caret(std::size_t to, bool extend);
    std::size_t previous_boundary(std::size_t at) const;
    std::size_t next_boundary(std::size_t at) const;
    void handle(const edit_key_press& key);
    void changed();
    std::optional<metrics> measure() const;
    float width_of(const metrics& m, std::size_t from, std::size_t to) const;
    std::size_t hit_test(vec2 pixel);
    void relayout();

    std::string _text;
    std::vector<std::size_t> _bounds;  // code point boundaries of _text, 0 and size included
    std::size_t _caret = 0;
    std::size_t _anchor = 0;
    bool _editing = false;
    bool _selecting_with_pointer = false;
    float _blink = 0.0f;  // seconds since the caret last moved

    // What the text element shows: _text[_view_begin, _view_end).
    std::size_t _view_begin = 0;
    std::size_t _view_end = 0;
    std::string _shown;
    bool _dirty = true;
    int _laid_px = 0;
    float _laid_width = 0.0f;
    caret_layout _layout;

    const canvas* _canvas = nullptr;
    const ui_rect* _rect = nullptr;
    const rect_mask* _mask = nullptr;
};

/// Draws an input field's selection (behind the text) and its blinking caret; it sits on the
/// object of the field's text element, before the text.
class input_field_caret : public ui_graphic {
  public:
    const input_field* field = nullptr;
    color caret_color{0.2f, 0.12f, 0.2f, 1.0f};
    color selection_color{0.98f, 0.82f, 0.2f, 0.55f};
    /// Width of the caret in canvas units.
    float caret_width = 2.0f;

    void draw(painter& p) const override;
};

}  // namespace engine
