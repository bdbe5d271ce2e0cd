#include "engine/render/font.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace engine {

font::font(_TTF_Font* handle, std::string name, int point_size, std::shared_ptr<void> bytes)
    : _handle(handle), _name(std::move(name)), _size(point_size), _bytes(std::move(bytes)) {}

font::~font() {
    if (_handle != nullptr && TTF_WasInit() != 0) {
        TTF_CloseFont(_handle);
    }
}

namespace {

/// One line drawn in white as R, G, B, A bytes; null when the face draws nothing for it.
SDL_Surface* render_line(_TTF_Font* handle, const std::string& line) {
    SDL_Surface* drawn = TTF_RenderUTF8_Blended(handle, line.empty() ? " " : line.c_str(),
                                                SDL_Color{255, 255, 255, 255});
    if (drawn == nullptr) {
        return nullptr;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(drawn, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(drawn);
    return rgba;
}

}  // namespace

std::shared_ptr<texture> font::render(std::string_view utf8, align alignment,
                                      float line_spacing) const {
    if (utf8.empty() || _handle == nullptr) {
        return nullptr;
    }
    // Lines are drawn one by one and stacked, so that the distance between them can be set.
    std::vector<SDL_Surface*> lines;
    for (std::size_t begin = 0; begin <= utf8.size();) {
        const std::size_t end = std::min(utf8.find('\n', begin), utf8.size());
        lines.push_back(render_line(_handle, std::string(utf8.substr(begin, end - begin))));
        begin = end + 1;
    }
    const int skip =
        std::max(1, static_cast<int>(std::lround(TTF_FontLineSkip(_handle) * line_spacing)));
    int width = 0;
    int last_height = 0;
    for (SDL_Surface* line : lines) {
        if (line != nullptr) {
            width = std::max(width, line->w);
            last_height = line->h;
        }
    }
    const int height = skip * static_cast<int>(lines.size() - 1) + last_height;
    std::shared_ptr<texture> out;
    if (width > 0 && height > 0) {
        std::vector<unsigned char> px(static_cast<std::size_t>(width) * height * 4, 0);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SDL_Surface* line = lines[i];
            if (line == nullptr) {
                continue;
            }
            const int x0 = alignment == align::left    ? 0
                           : alignment == align::right ? width - line->w
                                                       : (width - line->w) / 2;
            const int y0 = skip * static_cast<int>(i);
            for (int y = 0; y < line->h && y0 + y < height; ++y) {
                const auto* src = static_cast<const unsigned char*>(line->pixels) +
                                  static_cast<std::ptrdiff_t>(y) * line->pitch;
                unsigned char* dst = &px[(static_cast<std::size_t>(y0 + y) * width + x0) * 4];
                // Lines drawn closer than their own height overlap: keep the stronger pixel.
                for (int x = 0; x < line->w * 4; x += 4) {
                    if (src[x + 3] > dst[x + 3]) {
                        std::memcpy(dst + x, src + x, 4);
                    }
                }
            }
        }
        out = std::make_shared<texture>(width, height, std::move(px), "text");
    }
    for (SDL_Surface* line : lines) {
        if (line != nullptr) {
            SDL_FreeSurface(line);
        }
    }
    return out;
}

bool font::provides(char32_t code_point) const {
    return _handle != nullptr &&
           TTF_GlyphIsProvided32(_handle, static_cast<Uint32>(code_point)) != 0;
}

}  // namespace engine
