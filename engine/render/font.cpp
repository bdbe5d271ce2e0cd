#include "engine/render/font.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstring>

namespace engine {

font::font(_TTF_Font* handle, std::string name, int point_size, std::shared_ptr<void> bytes)
    : _handle(handle), _name(std::move(name)), _size(point_size), _bytes(std::move(bytes)) {}

font::~font() {
    if (_handle != nullptr && TTF_WasInit() != 0) {
        TTF_CloseFont(_handle);
    }
}

std::shared_ptr<texture> font::render(std::string_view utf8, align alignment) const {
    if (utf8.empty() || _handle == nullptr) {
        return nullptr;
    }
    const std::string text(utf8);
    TTF_SetFontWrappedAlign(_handle, alignment == align::left    ? TTF_WRAPPED_ALIGN_LEFT
                                     : alignment == align::right ? TTF_WRAPPED_ALIGN_RIGHT
                                                                 : TTF_WRAPPED_ALIGN_CENTER);
    SDL_Surface* drawn =
        TTF_RenderUTF8_Blended_Wrapped(_handle, text.c_str(), SDL_Color{255, 255, 255, 255}, 0);
    if (drawn == nullptr) {
        return nullptr;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(drawn, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(drawn);
    if (rgba == nullptr) {
        return nullptr;
    }
    std::vector<unsigned char> px(static_cast<std::size_t>(rgba->w) * rgba->h * 4);
    for (int y = 0; y < rgba->h; ++y) {
        std::memcpy(&px[static_cast<std::size_t>(y) * rgba->w * 4],
                    static_cast<unsigned char*>(rgba->pixels) +
                        static_cast<std::ptrdiff_t>(y) * rgba->pitch,
                    static_cast<std::size_t>(rgba->w) * 4);
    }
    auto tex = std::make_shared<texture>(rgba->w, rgba->h, std::move(px), "text");
    SDL_FreeSurface(rgba);
    return tex;
}

bool font::provides(char32_t code_point) const {
    return _handle != nullptr &&
           TTF_GlyphIsProvided32(_handle, static_cast<Uint32>(code_point)) != 0;
}

}  // namespace engine
