/*
 * Holds pictures as rows of four-byte RGBA pixels, together with the sprites that show a rectangle
 * of them. A texture that has a reload function can free its pixels, and the next read through
 * pixels() fetches them again. Each texture also owns the renderer's cache for it and releases
 * that cache when it is replaced or the texture is destroyed.
 */
#include "engine/render/texture.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/render/native_texture.hpp"

namespace engine {
namespace {
unsigned char to_byte(float v) {
    return static_cast<unsigned char>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}
}  // namespace

// The first value is 1, so 0 is never handed out. Relaxed order is enough because only uniqueness
// matters.
std::uint64_t texture::next_revision() {
    // One counter for every texture: a frame signature that names a texture by its address and
    // revision never mistakes a freed texture for the one made in its place.
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

texture::texture(int width, int height, std::vector<unsigned char> rgba, std::string name)
    : _width(width), _height(height), _rgba(std::move(rgba)), _name(std::move(name)) {
    // Indexing relies on exactly width * height * 4 bytes: 2 by 3 needs 24. Short data is padded
    // with transparent black, extra data is cut, and a negative side gives an empty buffer.
    _rgba.resize(static_cast<std::size_t>(std::max(0, width)) * std::max(0, height) * 4);
    track_texture(this);
}

texture::~texture() {
    untrack_texture(this);
    release_native();
}

const std::vector<unsigned char>& texture::pixels() const {
    if (_pixels_dropped && _reload) {
        _rgba = _reload();
        // A reload may return another length, and get_pixel checks only the coordinates.
        _rgba.resize(static_cast<std::size_t>(_width) * _height * 4);
        const_cast<texture*>(this)->_pixels_dropped = false;
    }
    return _rgba;
}

// Without a reload function these are the only pixels there are, so they stay.
void texture::drop_pixels() {
    if (!_reload || _pixels_dropped) {
        return;
    }
    // Swapping with an empty vector gives the memory back, whereas clear() would keep the
    // capacity.
    std::vector<unsigned char>().swap(_rgba);
    _pixels_dropped = true;
}

color texture::get_pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= _width || y >= _height) {
        return {};
    }
    const auto* p = &pixels()[(static_cast<std::size_t>(y) * _width + x) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void texture::set_pixel(int x, int y, color c) {
    if (x < 0 || y < 0 || x >= _width || y >= _height) {
        return;
    }
    // Brings dropped pixels back first, as the buffer is empty until then.
    pixels();
    auto* p = &_rgba[(static_cast<std::size_t>(y) * _width + x) * 4];
    p[0] = to_byte(c.r);
    p[1] = to_byte(c.g);
    p[2] = to_byte(c.b);
    p[3] = to_byte(c.a);
}

void texture::set_pixels(std::vector<unsigned char> rgba) {
    // Cleared so that pixels() does not reload over the new data.
    _pixels_dropped = false;
    _rgba = std::move(rgba);
    _rgba.resize(static_cast<std::size_t>(_width) * _height * 4);
    apply();
}

void texture::set_native(std::unique_ptr<native_cache> cache) {
    release_native();
    _native = std::move(cache);
}

void texture::release_native() {
    if (_native) {
        destroy_native(*_native);
        _native.reset();
    }
}

sprite::sprite(std::shared_ptr<texture> tex, rect source, vec2 pivot)
    : _texture(std::move(tex)), _source(source), _pivot(pivot) {}

// A null texture gives an empty source rectangle.
sprite::sprite(const std::shared_ptr<texture>& tex)
    : sprite(tex, rect{0.0f, 0.0f, tex ? static_cast<float>(tex->width()) : 0.0f,
                       tex ? static_cast<float>(tex->height()) : 0.0f}) {}

const std::string& sprite::name() const {
    // The name is returned by reference, so the fallback has to outlive the call.
    static const std::string none;
    return _texture ? _texture->name() : none;
}

sprite_ptr make_sprite(int width, int height, std::vector<unsigned char> rgba, std::string name) {
    return std::make_shared<sprite>(
        std::make_shared<texture>(width, height, std::move(rgba), std::move(name)));
}

sprite_ptr make_solid_sprite(int width, int height, color c, std::string name) {
    std::vector<unsigned char> px(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) {
        px[i] = to_byte(c.r);
        px[i + 1] = to_byte(c.g);
        px[i + 2] = to_byte(c.b);
        px[i + 3] = to_byte(c.a);
    }
    return make_sprite(width, height, std::move(px), std::move(name));
}

}  // namespace engine
