#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/color.hpp"
#include "engine/core/math.hpp"

namespace engine {

/// A picture in memory that the back-end uploads when it first draws it.
class texture {
  public:
    /// `rgba`: width × height pixels, top row first, bytes R, G, B, A.
    texture(int width, int height, std::vector<unsigned char> rgba, std::string name = {});
    texture(const texture&) = delete;
    texture& operator=(const texture&) = delete;
    ~texture();

    int width() const { return _width; }
    int height() const { return _height; }
    const std::string& name() const { return _name; }

    /// The pixels as last set; a texture whose pixels were let go after upload reads them again.
    const std::vector<unsigned char>& pixels() const;
    /// Lets the texture drop its pixels once uploaded and read them again from `reload` when
    /// they are needed (pictures loaded from files: the uploaded copy is the one drawn).
    using pixel_source = std::function<std::vector<unsigned char>()>;
    void set_reloadable(pixel_source reload) { _reload = std::move(reload); }
    bool is_reloadable() const { return static_cast<bool>(_reload); }
    /// Frees the pixels of a reloadable texture (the back-end calls it after uploading).
    void drop_pixels();
    color get_pixel(int x, int y) const;
    /// Sets one pixel (x from the left, y from the top); apply() makes the change visible.
    void set_pixel(int x, int y, color c);
    void set_pixels(std::vector<unsigned char> rgba);
    /// Marks the pixels changed so that the back-end uploads them again.
    void apply() { _revision = next_revision(); }
    /// Tells one state of one texture's pixels: unique in the process, never reused by another
    /// texture, even one made later at the same address.
    std::uint64_t revision() const { return _revision; }

    /// Back-end data: the uploaded texture and a scaled copy (software drawing).
    struct native_cache;
    native_cache* native() const { return _native.get(); }
    void set_native(std::unique_ptr<native_cache> cache);
    void release_native();

  private:
    int _width;
    int _height;
    mutable std::vector<unsigned char> _rgba;
    pixel_source _reload;
    bool _pixels_dropped = false;
    static std::uint64_t next_revision();

    std::string _name;
    std::uint64_t _revision = next_revision();
    std::unique_ptr<native_cache> _native;
};

/// A picture object over a texture: a part of it with a pivot, one texel per unit.
class sprite {
  public:
    sprite(std::shared_ptr<texture> tex, rect source, vec2 pivot = {0.5f, 0.5f});
    explicit sprite(const std::shared_ptr<texture>& tex);

    const std::shared_ptr<texture>& get_texture() const { return _texture; }
    rect source() const { return _source; }
    vec2 pivot() const { return _pivot; }
    /// Size in units (one texel per unit).
    vec2 size() const { return {_source.w, _source.h}; }
    const std::string& name() const;

    /// The engine's destroy: the sprite keeps existing but counts as gone (empty slot rule).
    void destroy() { _destroyed = true; }
    bool is_destroyed() const { return _destroyed; }

  private:
    std::shared_ptr<texture> _texture;
    rect _source;
    vec2 _pivot;
    bool _destroyed = false;
};

using sprite_ptr = std::shared_ptr<sprite>;

/// The engine's null test for a sprite: no sprite, or one that has been destroyed.
inline bool is_empty(const sprite_ptr& s) {
    return !s || s->is_destroyed();
}

/// Makes a sprite of a whole texture built from pixels.
sprite_ptr make_sprite(int width, int height, std::vector<unsigned char> rgba, std::string name);
/// A plain white sprite of a given size (tinted by the colour of whoever draws it).
sprite_ptr make_solid_sprite(int width, int height, color c, std::string name);

}  // namespace engine
