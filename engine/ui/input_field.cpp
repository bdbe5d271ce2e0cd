/*
 * Keeps an edited line of text, its caret and selection, and the slice of it that fits the text
 * element. While editing, update() checks for reasons to stop, then feeds typed text, edit keys
 * and pointer drags into insert(), handle() and hit_test(). Edits rebuild _bounds, the sorted code
 * point offsets that caret steps and width searches rely on, and call changed(). That only marks
 * the layout stale; relayout() later measures the text, scrolls the view to the caret and stores
 * the positions that input_field_caret draws from. finish() settles all of this before it raises
 * the end events.
 */
#include "engine/ui/input_field.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/platform/app_services.hpp"
#include "engine/text/utf8.hpp"
#include "engine/ui/clipped_paint.hpp"
#include "engine/ui/text_measure.hpp"

namespace engine {
namespace {

// The caret shows for the first half of each period and restarts whole after every move.
constexpr float blink_period = 1.0f;  // seconds

/// The byte length of the sequence a lead byte starts, in text that is valid UTF-8.
std::size_t sequence_length(unsigned char lead) {
    // Continuation bytes (0x80 to 0xBF) also count as 1, so callers must start on a lead byte.
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

/// The text without control characters, invalid UTF-8 replaced: what a one-line field holds.
std::string one_line(std::string_view raw) {
    const std::string valid = to_utf8(from_utf8(raw));
    std::string out;
    out.reserve(valid.size());
    // Dropping single bytes can't split a character: every byte of a multi-byte sequence is 0x80
    // or more, so only whole ASCII controls match. "a\tb\n" becomes "ab".
    for (const char c : valid) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out.push_back(c);
        }
    }
    return out;
}

// Offsets come out ascending, with the text's size last: "aé" (3 bytes) gives 0, 1, 3, and empty
// text gives just 0. The list is therefore never empty, and its size less one is the number of
// code points.
std::vector<std::size_t> boundaries_of(const std::string& text) {
    std::vector<std::size_t> bounds;
    bounds.reserve(text.size() + 1);
    std::size_t at = 0;
    while (at < text.size()) {
        bounds.push_back(at);
        at += sequence_length(static_cast<unsigned char>(text[at]));
    }
    bounds.push_back(text.size());
    return bounds;
}

/// The first `count` code points of valid UTF-8 text.
std::string_view first_code_points(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < count && at < text.size(); ++n) {
        at += sequence_length(static_cast<unsigned char>(text[at]));
    }
    return text.substr(0, std::min(at, text.size()));
}

}  // namespace

// The caret is placed by measuring from the rectangle's left edge on one line at the nominal font
// size, so centring, shrinking or wrapping would pull it away from the glyphs. _bounds must be
// filled before relayout(), which steps back from its end.
void input_field::awake() {
    _canvas = owner().get_component_in_parent<canvas>();
    _rect = owner().get_component<ui_rect>();
    _mask = mask_of(owner());
    if (text_component != nullptr) {
        text_component->alignment = font::align::left;
        text_component->shrink_to_fit = false;
        text_component->wrap = false;
    }
    _bounds = boundaries_of(_text);
    relayout();
}

void input_field::on_destroy() {
    get_world().input().release_text_focus(this);
}

// Leaves the new layout to the next relayout(). While editing the caret goes to the end; otherwise
// it rests at 0, so that the start of a long text shows.
void input_field::set_text(std::string_view text) {
    std::string clean = one_line(text);
    if (character_limit > 0) {
        clean = std::string(first_code_points(clean, character_limit));
    }
    _text = std::move(clean);
    _bounds = boundaries_of(_text);
    _caret = _anchor = _editing ? _text.size() : 0;
    _view_begin = 0;
    changed();
}

std::string input_field::selected_text() const {
    const auto [from, to] = std::minmax(_caret, _anchor);
    return _text.substr(from, to - from);
}

// Taking the text focus is also what ends another field's edit: that field finds in its own
// update() that the focus is no longer its own. Calling this while already editing resets the
// caret and selection.
void input_field::activate(bool select_all) {
    if (!interactable) {
        return;
    }
    world& w = get_world();
    w.input().set_text_focus(this);
    w.focus().focus(&owner());
    _editing = true;
    _selecting_with_pointer = false;
    _caret = _text.size();
    _anchor = select_all ? 0 : _caret;
    changed();
}

// Raises end_edit but not submitted, and does nothing when no edit is running.
void input_field::deactivate() {
    if (_editing) {
        finish(false);
    }
}

void input_field::finish(bool submit) {
    _editing = false;
    _selecting_with_pointer = false;
    get_world().input().release_text_focus(this);
    _caret = _anchor = 0;
    _view_begin = 0;
    changed();
    // Laid out at once, so that handlers already find the view back at the start, the caret hidden
    // and the placeholder updated.
    relayout();
    // The handlers may start another field or change this one: the state is settled first.
    const std::string text = _text;
    if (submit) {
        submitted.raise(text);
    }
    end_edit.raise(text);
}

bool input_field::inside(vec2 pixel) const {
    return _rect != nullptr && _rect->contains_pixel(pixel) &&
           (_mask == nullptr || _mask->shows_pixel(pixel));
}

bool input_field::accepts_press(vec2 pixel) const {
    if (!interactable || (_canvas != nullptr && !_canvas->enabled)) {
        return false;
    }
    return inside(pixel);
}

void input_field::press() {
    if (!interactable) {
        return;
    }
    // A pointer press puts the caret where it landed; a focused press (Enter on the field, which
    // arrives at its centre but is no pointer press) selects everything, ready to be replaced.
    std::optional<vec2> pointer;
    // When several presses land inside in one frame, the last one counts.
    for (const vec2& p : get_world().input().presses()) {
        if (inside(p)) {
            pointer = p;
        }
    }
    if (!_editing) {
        activate(!pointer.has_value());
    }
    // Runs after activate(), which puts the caret at the end and would overwrite this position.
    // Caret and anchor start together; while the pointer is held, update() moves only the caret,
    // which makes the selection.
    if (pointer) {
        _caret = _anchor = hit_test(*pointer);
        _selecting_with_pointer = true;
        changed();
    }
}

int input_field::press_order() const {
    return _canvas != nullptr ? _canvas->sort_order : 0;
}

std::optional<rect> input_field::focus_bounds() const {
    if (!interactable || _rect == nullptr || (_canvas != nullptr && !_canvas->enabled)) {
        return std::nullopt;
    }
    return _rect->pixel_bounds();
}

// The checks that end the edit come first and return, so input from the frame in which the field
// is left doesn't reach the text.
void input_field::update() {
    input_state& in = get_world().input();
    if (!_editing) {
        relayout();
        return;
    }
    if (in.text_focus() != this) {
        finish(false);  // another field took the keys
        return;
    }
    in.keep_text_focus(this);
    for (const vec2& p : in.presses()) {
        if (!inside(p)) {
            finish(false);
            return;
        }
    }
    for (const input_action a : in.actions()) {
        if (a == input_action::focus_next || a == input_action::focus_previous) {
            finish(false);
            return;
        }
    }
    // Typed text goes in before the edit keys, so an Enter in the same frame submits it too.
    if (!in.text_typed().empty()) {
        insert(in.text_typed());
    }
    for (const edit_key_press& key : in.edit_keys()) {
        handle(key);
        // Enter, Escape or a value_changed handler may have ended the edit; the remaining keys are
        // then dropped.
        if (!_editing) {
            return;
        }
    }
    if (_selecting_with_pointer) {
        if (in.pointer_held()) {
            const std::size_t at = hit_test(in.pointer_position());
            if (at != _caret) {
                _caret = at;
                changed();
            }
        } else {
            _selecting_with_pointer = false;
        }
    }
    _blink += get_world().delta_time();
    relayout();
}

void input_field::handle(const edit_key_press& key) {
    switch (key.key) {
        case edit_key::backspace:
            // With a selection, the key removes just that: erase_selection() returns true and the
            // single-character branch is skipped. Otherwise a whole code point goes: in "aé" with
            // the caret at 3, bytes 1 and 2 are erased.
            if (!erase_selection() && _caret > 0) {
                const std::size_t from = previous_boundary(_caret);
                _text.erase(from, _caret - from);
                _bounds = boundaries_of(_text);
                _caret = _anchor = from;
                changed();
                value_changed.raise(_text);
            }
            break;
        case edit_key::delete_forward:
            if (!erase_selection() && _caret < _text.size()) {
                const std::size_t to = next_boundary(_caret);
                _text.erase(_caret, to - _caret);
                _bounds = boundaries_of(_text);
                _anchor = _caret;
                changed();
                value_changed.raise(_text);
            }
            break;
        case edit_key::left:
            // A plain arrow with a selection drops it and puts the caret at the end on that side,
            // without a further step.
            if (!key.shift && _caret != _anchor) {
                move_caret(std::min(_caret, _anchor), false);
            } else {
                move_caret(previous_boundary(_caret), key.shift);
            }
            break;
        case edit_key::right:
            if (!key.shift && _caret != _anchor) {
                move_caret(std::max(_caret, _anchor), false);
            } else {
                move_caret(next_boundary(_caret), key.shift);
            }
            break;
        case edit_key::home:
            move_caret(0, key.shift);
            break;
        case edit_key::end:
            move_caret(_text.size(), key.shift);
            break;
        case edit_key::select_all:
            _anchor = 0;
            _caret = _text.size();
            changed();
            break;
        case edit_key::copy:
            if (_caret != _anchor) {
                set_clipboard_text(selected_text());
            }
            break;
        case edit_key::cut:
            if (_caret != _anchor) {
                // Copied before erase_selection(), after which there is no selected text left to
                // read.
                set_clipboard_text(selected_text());
                erase_selection();
            }
            break;
        case edit_key::paste:
            insert(clipboard_text());
            break;
        case edit_key::enter:
            finish(true);
            break;
        case edit_key::escape:
            finish(false);
            break;
    }
}

void input_field::insert(std::string_view raw) {
    std::string clean = one_line(raw);
    const bool had_selection = _caret != _anchor;
    // Tested before the selection is erased, so pasting nothing but control characters leaves the
    // selection in place.
    if (clean.empty()) {
        return;
    }
    // Erasing first frees room under the limit and puts the caret where the selection began. It
    // raises value_changed itself, so a replacement reports the shortened text first and the final
    // text after.
    erase_selection();
    if (character_limit > 0) {
        const std::size_t used = _bounds.size() - 1;
        // With a limit of 256 and 250 code points used, 6 of 10 pasted ones fit. The comparison
        // keeps the unsigned subtraction from wrapping if the limit was lowered below the current
        // length.
        const std::size_t room = used < character_limit ? character_limit - used : 0;
        clean = std::string(first_code_points(clean, room));
    }
    if (clean.empty()) {
        if (had_selection) {
            value_changed.raise(_text);
        }
        return;
    }
    _text.insert(_caret, clean);
    _bounds = boundaries_of(_text);
    _caret += clean.size();
    _anchor = _caret;
    changed();
    value_changed.raise(_text);
}

bool input_field::erase_selection() {
    if (_caret == _anchor) {
        return false;
    }
    // std::minmax returns references, so from and to are _caret and _anchor themselves; both must
    // be read before either member is assigned.
    const auto [from, to] = std::minmax(_caret, _anchor);
    _text.erase(from, to - from);
    _bounds = boundaries_of(_text);
    _caret = _anchor = from;
    changed();
    value_changed.raise(_text);
    return true;
}

void input_field::move_caret(std::size_t to, bool extend) {
    _caret = std::min(to, _text.size());
    if (!extend) {
        _anchor = _caret;
    }
    changed();
}

// lower_bound finds the first boundary not below at, and the one before it is the answer: with 0,
// 1, 3, position 3 gives 1, and 0 stays 0.
std::size_t input_field::previous_boundary(std::size_t at) const {
    auto it = std::lower_bound(_bounds.begin(), _bounds.end(), at);
    return it == _bounds.begin() ? 0 : *std::prev(it);
}

std::size_t input_field::next_boundary(std::size_t at) const {
    auto it = std::upper_bound(_bounds.begin(), _bounds.end(), at);
    return it == _bounds.end() ? _text.size() : *it;
}

// Zeroing the blink time shows the caret solid after every change, even a key that couldn't move
// it further.
void input_field::changed() {
    _dirty = true;
    _blink = 0.0f;
}

std::optional<input_field::metrics> input_field::measure() const {
    if (text_component == nullptr || text_component->rect_of() == nullptr) {
        return std::nullopt;
    }
    const affine2d& m = text_component->owner().to_pixels();
    // The root of the determinant is the scale whatever the rotation: a scale of 2 both ways gives
    // 4, hence 2 pixels per unit. Zero is refused because width_of() divides by it.
    const float ppu = std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
    if (ppu <= 0.0f) {
        return std::nullopt;
    }
    const ui_rect& r = *text_component->rect_of();
    metrics out;
    out.font = text_component->font_path();
    // The size the text element draws at, so that the measures match what shows.
    out.px = std::max(1, static_cast<int>(std::lround(text_component->font_size() * ppu)));
    out.ppu = ppu;
    out.width = r.size.x;
    // Local x is 0 at the pivot: a width of 200 with pivot 0.5 puts the left edge at -100.
    out.left = -r.pivot.x * r.size.x;
    return out;
}

float input_field::width_of(const metrics& m, std::size_t from, std::size_t to) const {
    if (to <= from) {
        return 0.0f;
    }
    return static_cast<float>(
               line_width_pixels(m.font, m.px, std::string_view(_text).substr(from, to - from))) /
           m.ppu;
}

std::size_t input_field::hit_test(vec2 pixel) {
    // Brings _bounds, the view and the transforms up to date before the pixel is compared with
    // them.
    relayout();
    const auto m = measure();
    if (!m) {
        return _caret;
    }
    const vec2 local = text_component->owner().to_pixels().inverse().apply(pixel);
    const float x = local.x - m->left;
    // The boundary nearest to x among those shown; a press past an edge lands at that edge.
    auto first = std::lower_bound(_bounds.begin(), _bounds.end(), _view_begin);
    auto last = std::upper_bound(_bounds.begin(), _bounds.end(), _view_end);
    std::size_t best = _view_begin;
    float best_distance = std::fabs(x);
    // Widths grow with the offset, so bisection probes the boundaries on both sides of x, and best
    // keeps the nearer. With widths 0, 10, 20, 30 and x at 17 it tries 20, then 10, and keeps 20.
    for (auto lo = first, hi = last; lo < hi;) {
        auto mid = lo + (hi - lo) / 2;
        const float w = width_of(*m, _view_begin, *mid);
        if (std::fabs(w - x) < best_distance) {
            best_distance = std::fabs(w - x);
            best = *mid;
        }
        if (w < x) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return best;
}

void input_field::relayout() {
    if (_dirty && owner().is_live()) {
        // Measures follow the text's size on screen, as of a fresh transform pass.
        get_world().update_transforms();
    }
    const auto m = measure();
    // _dirty stays set here, so the layout is tried again once the text can be measured.
    if (!m) {
        return;
    }
    // Text is measured again only after a change or when the pixel size or width differs; other
    // frames just update the blink. At 1.3 seconds the caret shows (0.3 into the period), at 1.7
    // it doesn't.
    if (!_dirty && m->px == _laid_px && m->width == _laid_width) {
        _layout.caret_visible = _editing && std::fmod(_blink, blink_period) < 0.5f * blink_period;
        return;
    }
    _dirty = false;
    _laid_px = m->px;
    _laid_width = m->width;
    // The shown part starts at or before the caret and reaches as far as the width allows.
    _view_begin = std::min(_view_begin, _caret);
    // The caret lies past the right edge: find the earliest start from which it still fits,
    // scrolling no further than needed. With 10 units a character, a width of 35 and the caret
    // after 6 characters, the view starts at the third boundary past 0, leaving 30.
    if (width_of(*m, _view_begin, _caret) > m->width) {
        auto lo = std::upper_bound(_bounds.begin(), _bounds.end(), _view_begin);
        auto hi = std::lower_bound(_bounds.begin(), _bounds.end(), _caret);
        while (lo < hi) {
            auto mid = lo + (hi - lo) / 2;
            if (width_of(*m, *mid, _caret) > m->width) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        _view_begin = *lo;
    }
    {
        auto lo = std::lower_bound(_bounds.begin(), _bounds.end(), _caret);
        auto hi = std::prev(_bounds.end());
        while (lo < hi) {
            // Rounds up, because lo = mid would never advance with two candidates left if mid fell
            // on lo.
            auto mid = lo + (hi - lo + 1) / 2;
            if (width_of(*m, _view_begin, *mid) <= m->width) {
                lo = mid;
            } else {
                hi = mid - 1;
            }
        }
        _view_end = *lo;
    }
    _shown = _text.substr(_view_begin, _view_end - _view_begin);
    if (text_component != nullptr) {
        text_component->set_text(_shown);
    }
    if (placeholder != nullptr) {
        placeholder->owner().set_active(_text.empty() && !_editing);
    }
    _layout = {};
    _layout.caret_visible = _editing && std::fmod(_blink, blink_period) < 0.5f * blink_period;
    _layout.caret_x = m->left + width_of(*m, _view_begin, _caret);
    const auto [from, to] = std::minmax(_caret, _anchor);
    if (_editing && from != to) {
        // Cuts the selection to the shown part: 2 to 9 in a view of 3 to 6 is drawn from 3 to 6.
        // If nothing remains, has_selection is false.
        const std::size_t a = std::clamp(from, _view_begin, _view_end);
        const std::size_t b = std::clamp(to, _view_begin, _view_end);
        _layout.has_selection = b > a;
        _layout.selection_x0 = m->left + width_of(*m, _view_begin, a);
        _layout.selection_x1 = m->left + width_of(*m, _view_begin, b);
    }
}

input_field::caret_layout input_field::layout() const {
    return _layout;
}

void input_field_caret::draw(painter& p) const {
    if (field == nullptr || _rect == nullptr || !canvas_enabled() || !field->is_editing()) {
        return;
    }
    const input_field::caret_layout l = field->layout();
    // The layout's x values are in the text element's local units, so this matrix and rectangle
    // must belong to that same object.
    const affine2d& m = owner().to_pixels();
    const std::optional<rect> clip = clip_of(_mask);
    const float height = _rect->size.y * 0.8f;
    // Height of the rectangle's middle above the pivot: 0 for a pivot of 0.5, 20 for a pivot of 0
    // and a height of 40.
    const float y = (0.5f - _rect->pivot.y) * _rect->size.y;
    if (l.has_selection) {
        fill_rect_clipped(p, {l.selection_x1 - l.selection_x0, height}, {0.0f, 0.5f},
                          m * affine2d::translation(l.selection_x0, y), selection_color, clip);
    }
    if (l.caret_visible) {
        fill_rect_clipped(p, {caret_width, height}, {0.5f, 0.5f},
                          m * affine2d::translation(l.caret_x, y), caret_color, clip);
    }
}

}  // namespace engine
