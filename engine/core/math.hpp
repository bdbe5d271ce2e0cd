#pragma once

#include <cmath>

namespace engine {

struct vec2 {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const vec2&, const vec2&) = default;
};

struct vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    friend bool operator==(const vec3&, const vec3&) = default;
    vec3 operator+(const vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
};

/// An axis-aligned rectangle: left, bottom (or top in pixel space), width, height.
struct rect {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
    bool contains(vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
    vec2 center() const { return {x + w * 0.5f, y + h * 0.5f}; }
};

/// A 2D affine map: x' = a x + c y + tx, y' = b x + d y + ty.
struct affine2d {
    float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f, tx = 0.0f, ty = 0.0f;

    vec2 apply(vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    affine2d operator*(const affine2d& o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    static affine2d translation(float x, float y) { return {1, 0, 0, 1, x, y}; }
    static affine2d scaling(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
    static affine2d rotation_degrees(float deg) {
        const float r = deg * 3.14159265358979f / 180.0f;
        const float cs = std::cos(r), sn = std::sin(r);
        return {cs, sn, -sn, cs, 0, 0};
    }
    /// The inverse map, or identity when the map is degenerate.
    affine2d inverse() const {
        const float det = a * d - b * c;
        if (std::fabs(det) < 1e-12f) {
            return {};
        }
        const float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
    }
};

/// Brings an angle in degrees into 0 (inclusive) .. 360 (exclusive).
inline float normalize_degrees(float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r < 0.0f) {
        r += 360.0f;
    }
    if (r >= 360.0f) {
        r -= 360.0f;
    }
    return r;
}

}  // namespace engine
