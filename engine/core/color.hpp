#pragma once

namespace engine {

/// A colour of four channels, each 0..1.
struct color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    friend bool operator==(const color&, const color&) = default;
};

/// A colour with a has-value flag.
struct optional_color {
    bool has_value = false;
    color value;
};

inline constexpr color white{1.0f, 1.0f, 1.0f, 1.0f};

}  // namespace engine
