#include "engine/render/sdl_backend.hpp"

#include <SDL.h>

#include <cmath>
#include <cstring>

#include "engine/core/log.hpp"
#include "engine/render/native_texture.hpp"
#include "engine/render/sdl_painter.hpp"

namespace engine {

struct sdl_backend::impl {
    SDL_Window* window = nullptr;
    SDL_Surface* surface = nullptr;  // headless target
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<sdl_painter> painter;
    bool video_started = false;
};

std::unique_ptr<sdl_backend> sdl_backend::create(const backend_options& options,
                                                 std::string& error) {
    std::unique_ptr<sdl_backend> b(new sdl_backend());
    b->_impl = std::make_unique<impl>();
    b->_headless = options.headless;
    b->_width = options.width;
    b->_height = options.height;
    impl& im = *b->_impl;
    if (options.headless) {
        im.surface = SDL_CreateRGBSurfaceWithFormat(0, options.width, options.height, 32,
                                                    SDL_PIXELFORMAT_ABGR8888);
        im.renderer = im.surface != nullptr ? SDL_CreateSoftwareRenderer(im.surface) : nullptr;
        if (im.renderer == nullptr) {
            error = std::string("Could not create the off-screen renderer: ") + SDL_GetError();
            return nullptr;
        }
    } else {
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            error = std::string("Could not open a display: ") + SDL_GetError();
            return nullptr;
        }
        im.video_started = true;
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (options.fullscreen) {
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        }
        im.window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                     SDL_WINDOWPOS_CENTERED, options.width, options.height, flags);
        if (im.window == nullptr) {
            error = std::string("Could not open a window: ") + SDL_GetError();
            return nullptr;
        }
        Uint32 rflags = SDL_RENDERER_ACCELERATED | (options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
        im.renderer = SDL_CreateRenderer(im.window, -1, rflags);
        if (im.renderer == nullptr) {
            im.renderer = SDL_CreateRenderer(im.window, -1, SDL_RENDERER_SOFTWARE);
        }
        if (im.renderer == nullptr) {
            error = std::string("Could not create a renderer: ") + SDL_GetError();
            return nullptr;
        }
        SDL_GetRendererOutputSize(im.renderer, &b->_width, &b->_height);
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(im.renderer, &info);
    const bool software = (info.flags & SDL_RENDERER_SOFTWARE) != 0 || options.headless;
    im.painter = std::make_unique<sdl_painter>(im.renderer, software);
    im.painter->set_size(b->_width, b->_height);
    return b;
}

sdl_backend::~sdl_backend() {
    if (!_impl) {
        return;
    }
    // Textures outlive the renderer (pictures in reskin slots): drop their uploaded copies first.
    release_all_native_textures();
    _impl->painter.reset();
    if (_impl->renderer != nullptr) {
        SDL_DestroyRenderer(_impl->renderer);
    }
    if (_impl->surface != nullptr) {
        SDL_FreeSurface(_impl->surface);
    }
    if (_impl->window != nullptr) {
        SDL_DestroyWindow(_impl->window);
    }
    if (_impl->video_started) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
}

bool sdl_backend::poll_events(world& w) {
    w.set_screen_size(_width, _height);
    if (_headless) {
        return true;
    }
    bool open = true;
    int win_w = 1, win_h = 1;
    SDL_GetWindowSize(_impl->window, &win_w, &win_h);
    const float sx = static_cast<float>(_width) / static_cast<float>(std::max(1, win_w));
    const float sy = static_cast<float>(_height) / static_cast<float>(std::max(1, win_h));
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
        switch (e.type) {
            case SDL_QUIT:
                open = false;
                break;
            case SDL_MOUSEBUTTONDOWN:
                // A touch also arrives as a synthesised mouse press: it counts once, as a touch.
                if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT) {
                    w.input().queue_press({e.button.x * sx, e.button.y * sy});
                }
                break;
            case SDL_FINGERDOWN:
                w.input().queue_press({e.tfinger.x * _width, e.tfinger.y * _height});
                break;
            case SDL_KEYDOWN:
                if (e.key.repeat == 0 &&
                    (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK)) {
                    w.input().queue_back_key();
                }
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    SDL_GetRendererOutputSize(_impl->renderer, &_width, &_height);
                    _impl->painter->set_size(_width, _height);
                    w.set_screen_size(_width, _height);
                }
                break;
            case SDL_APP_WILLENTERBACKGROUND:
                if (on_background) {
                    on_background(true);
                }
                break;
            case SDL_APP_DIDENTERFOREGROUND:
                if (on_background) {
                    on_background(false);
                }
                break;
            default:
                break;
        }
    }
    return open;
}

bool sdl_backend::wants_frame() const {
    return !_headless || _capture_requested;
}

void sdl_backend::draw(world& w) {
    _impl->painter->begin_frame();
    w.draw_all(*_impl->painter);
    _capture_requested = false;
    _drawn_this_frame = true;
}

void sdl_backend::present() {
    if (_drawn_this_frame && !_headless) {
        SDL_RenderPresent(_impl->renderer);
    }
    _drawn_this_frame = false;
}

picture sdl_backend::read_frame() const {
    picture out;
    out.width = _width;
    out.height = _height;
    out.rgba.resize(static_cast<std::size_t>(_width) * _height * 4);
    SDL_RenderReadPixels(_impl->renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, out.rgba.data(),
                         _width * 4);
    return out;
}

picture sdl_backend::capture(world& w) {
    w.set_screen_size(_width, _height);
    w.update_transforms();
    draw(w);
    _drawn_this_frame = false;
    return read_frame();
}

void sdl_backend::resize(world& w, int width, int height) {
    if (_headless) {
        SDL_Surface* surface =
            SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ABGR8888);
        SDL_Renderer* renderer = surface != nullptr ? SDL_CreateSoftwareRenderer(surface) : nullptr;
        if (renderer == nullptr) {
            log_error(std::string("Could not resize the off-screen renderer: ") + SDL_GetError());
            if (surface != nullptr) {
                SDL_FreeSurface(surface);
            }
            return;
        }
        release_all_native_textures();
        SDL_DestroyRenderer(_impl->renderer);
        SDL_FreeSurface(_impl->surface);
        _impl->surface = surface;
        _impl->renderer = renderer;
        _impl->painter = std::make_unique<sdl_painter>(renderer, true);
        _width = width;
        _height = height;
    } else {
        SDL_SetWindowSize(_impl->window, width, height);
        SDL_GetRendererOutputSize(_impl->renderer, &_width, &_height);
    }
    _impl->painter->set_size(_width, _height);
    w.set_screen_size(_width, _height);
}

}  // namespace engine
