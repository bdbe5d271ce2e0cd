#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/render/font.hpp"
#include "engine/ui/ui_element.hpp"

namespace engine {

/// A UI text: UTF-8 content drawn left to right as given, in a TrueType font, centred (or
/// aligned) in its rectangle and shrunk to fit its width.
class text : public ui_graphic {
  public:
    text() = default;
    text(std::string content, std::string font_path, float size, color c = white);

    void set_text(std::string content) { _content = std::move(content); }
    const std::string& get_text() const { return _content; }
    /// The font's resource path, e.g. "Fonts/Oswald".
    void set_font(std::string font_path) { _font_path = std::move(font_path); }
    const std::string& font_path() const { return _font_path; }
    /// Glyph height in canvas units.
    void set_font_size(float size) { _font_size = size; }
    float font_size() const { return _font_size; }
    font::align alignment = font::align::center;
    /// Where the lines sit in the rectangle's height: its middle, or from its top down (a
    /// message whose length varies).
    enum class vertical { middle, top };
    vertical vertical_alignment = vertical::middle;
    /// Distance between lines as a share of the font's own line skip.
    float line_spacing = 1.0f;
    bool shrink_to_fit = true;
    /// Breaks lines that are wider than the rectangle (after spaces and path separators) before
    /// shrinking anything; a message with a long path stays readable.
    bool wrap = false;

    /// The display alpha multiplied with the colour, 0..1.
    float display_alpha() const { return _alpha; }
    /// Moves the display alpha to `alpha` over `duration` seconds (at once when 0).
    void cross_fade_alpha(float alpha, float duration, bool ignore_time_scale = false);

    void update() override;
    void draw(painter& p) const override;

  private:
    /// Draws a number from the font's glyph pictures; false when the text is drawn whole.
    bool draw_as_glyphs(painter& p, const affine2d& m, float ppu, int px) const;
    /// Where a drawn text of `size` goes in the rectangle, by its alignments: its centre.
    vec2 centre_of(vec2 size) const;

    std::string _content;
    std::string _font_path;
    float _font_size = 40.0f;
    float _alpha = 1.0f;
    float _alpha_target = 1.0f;
    float _alpha_speed = 0.0f;  // per second
    bool _alpha_unscaled = false;

    // The last drawn text, kept until something that shapes it changes.
    mutable std::shared_ptr<texture> _drawn;
    mutable std::string _drawn_content;
    mutable std::string _drawn_font;
    mutable int _drawn_px = 0;
    mutable font::align _drawn_align = font::align::center;
    mutable float _drawn_spacing = 1.0f;
    mutable bool _drawn_once = false;
    mutable bool _drawn_wrap = false;
    mutable int _drawn_wrap_px = 0;  // the width the lines were broken for, in pixels
    // The face a number is laid out in, kept while the font and pixel size stay.
    mutable std::shared_ptr<font> _face;
    mutable std::string _face_path;
    mutable int _face_px = 0;
    mutable bool _face_tried = false;
    mutable std::uint32_t _uploaded_rgb = 0;  // the colour whose glyphs were sent ahead
    mutable const font* _uploaded_face = nullptr;
};

}  // namespace engine
