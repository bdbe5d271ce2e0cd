#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/render/texture.hpp"

struct _TTF_Font;

namespace engine {

/// A TrueType face opened at one point size.
class font {
  public:
    enum class align { left, center, right };

    font(_TTF_Font* handle, std::string name, int point_size, std::shared_ptr<void> bytes);
    font(const font&) = delete;
    font& operator=(const font&) = delete;
    ~font();

    const std::string& name() const { return _name; }
    int point_size() const { return _size; }

    /// Draws UTF-8 text (lines split at '\n') in white into a new texture; null for empty text.
    /// `line_spacing` scales the distance between lines (1 is the face's own line skip).
    std::shared_ptr<texture> render(std::string_view utf8, align alignment,
                                    float line_spacing = 1.0f) const;
    /// True when the face has a glyph for the code point.
    bool provides(char32_t code_point) const;

  private:
    _TTF_Font* _handle;
    std::string _name;
    int _size;
    std::shared_ptr<void> _bytes;  // TTF reads the file's bytes lazily, so they stay alive
};

}  // namespace engine
