#pragma once

#include <string_view>

#include "engine/core/color.hpp"

namespace engine {

/// A renderer's own material instance: at most one colour property, named "_Color".
class material {
  public:
    static material with_color(color c) {
        material m;
        m._has_color = true;
        m._color = c;
        return m;
    }
    static material without_color() { return {}; }

    bool has_property(std::string_view name) const { return _has_color && name == "_Color"; }
    color get_color(std::string_view name) const { return has_property(name) ? _color : color{}; }
    void set_color(std::string_view name, color c) {
        if (has_property(name)) {
            _color = c;
        }
    }
    /// The tint drawn with: the colour property, or white when there is none.
    color tint() const { return _has_color ? _color : white; }

  private:
    bool _has_color = false;
    color _color = white;
};

}  // namespace engine
