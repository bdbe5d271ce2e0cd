// The web pages' baselines: bare SDL programs built with the same Emscripten, the same cached
// static libraries and the same optimisation as the game, drawing with the same WebGL renderer.
//   bare_page menu   decodes the pictures the menu shows, opens the menu's face at the three
//                    sizes it asks for, renders its four texts, draws the menu once and tells the
//                    page (the game's page is told the same way after its first present). It is
//                    the fair floor of page load to first frame: a careful SDL programmer cannot
//                    show that menu with less work, as it skips all the game does beyond drawing.
//   bare_page board  draws the quads of the 20-card level, read from /quads.txt (one quad a line:
//                    picture, x, y, w, h in canvas pixels and a tint; the page writes the file
//                    from the game's own scene before start), every animation frame, with the
//                    focus ring moving between two cards as the game's does under the arrow keys.
//                    Each picture is decoded once and drawn with SDL_RenderCopy in the game's
//                    layer order, so the renderer batches it as it batches the game's: the fair
//                    floor of a frame of that board. It opens an SDL audio device of the game's
//                    kind (44100 Hz, 16-bit stereo, 1024 frames a buffer) that plays silence, as
//                    the game's device plays silence between its sounds: the browser calls both
//                    pages' audio callbacks on the same thread as their frames, and the
//                    benchmark counts that time on both sides.

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const std::string data = "/share/memory-game/";

EM_JS(void, tell_first_frame, (), {
    if (Module["benchFirstFrame"]) {
        Module["benchFirstFrame"]();
    }
});
EM_JS(int, page_width, (), { return Math.round(window.innerWidth * window.devicePixelRatio); });
EM_JS(int, page_height, (), { return Math.round(window.innerHeight * window.devicePixelRatio); });

bool opaque(SDL_Surface* s) {
    if (s->format->Amask == 0) {
        return true;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ABGR8888, 0);
    if (rgba == nullptr) {
        return false;
    }
    bool all = true;
    for (int y = 0; y < rgba->h && all; ++y) {
        const Uint8* row = static_cast<const Uint8*>(rgba->pixels) + y * rgba->pitch;
        for (int x = 0; x < rgba->w && all; ++x) {
            all = row[x * 4 + 3] == 255;
        }
    }
    SDL_FreeSurface(rgba);
    return all;
}

SDL_Texture* texture_of(SDL_Renderer* r, const std::string& path) {
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    if (rw == nullptr) {
        std::fprintf(stderr, "bare_page: no %s\n", path.c_str());
        return nullptr;
    }
    SDL_Surface* s = IMG_LoadPNG_RW(rw);  // the typed loader leaves the stream open
    SDL_RWclose(rw);
    if (s == nullptr) {
        std::fprintf(stderr, "bare_page: cannot decode %s\n", path.c_str());
        return nullptr;
    }
    SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
    if (t != nullptr) {
        // Smooth scaling, as the game's pictures are sampled; an opaque picture needs no blending.
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
        SDL_SetTextureBlendMode(t, opaque(s) ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    }
    SDL_FreeSurface(s);
    return t;
}

SDL_Texture* text_texture(SDL_Renderer* r, TTF_Font* font, const char* words, SDL_Color c) {
    if (font == nullptr) {
        return nullptr;
    }
    SDL_Surface* s = TTF_RenderUTF8_Blended(font, words, c);
    if (s == nullptr) {
        return nullptr;
    }
    SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
    SDL_FreeSurface(s);
    return t;
}

void draw_centred(SDL_Renderer* r, SDL_Texture* t, float cx, float cy) {
    if (t == nullptr) {
        return;
    }
    int w = 0, h = 0;
    SDL_QueryTexture(t, nullptr, nullptr, &w, &h);
    const SDL_FRect at{cx - static_cast<float>(w) / 2, cy - static_cast<float>(h) / 2,
                       static_cast<float>(w), static_cast<float>(h)};
    SDL_RenderCopyF(r, t, nullptr, &at);
}

SDL_Renderer* open_canvas() {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "bare_page: %s\n", SDL_GetError());
        return nullptr;
    }
    SDL_Window* window = SDL_CreateWindow("Memory", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          page_width(), page_height(), SDL_WINDOW_RESIZABLE);
    SDL_Renderer* r =
        window != nullptr ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (r == nullptr) {
        std::fprintf(stderr, "bare_page: %s\n", SDL_GetError());
    }
    TTF_Init();
    return r;
}

// The menu as the game draws it on a 1280 x 720 canvas, once.
int show_menu() {
    SDL_Renderer* r = open_canvas();
    if (r == nullptr) {
        return 1;
    }
    SDL_Texture* bg = texture_of(r, data + "game_backround.png");
    SDL_Texture* plate = texture_of(r, data + "Resources/ui/title_plate.png");
    SDL_Texture* button = texture_of(r, data + "Resources/ui/button.png");
    SDL_Texture* sound_on = texture_of(r, data + "Resources/ui/sound_on.png");
    SDL_Texture* sound_off = texture_of(r, data + "Resources/ui/sound_off.png");
    (void)sound_off;  // decoded as the game decodes both states of the sound button
    const std::string font = data + "Resources/Fonts/impactreg.ttf";
    TTF_Font* small = TTF_OpenFont(font.c_str(), 32);
    TTF_Font* title = TTF_OpenFont(font.c_str(), 70);
    TTF_Font* caption = TTF_OpenFont(font.c_str(), 48);
    (void)small;

    SDL_RenderClear(r);
    const SDL_FRect bg_at{-97, 0, 1475, 720};
    SDL_RenderCopyF(r, bg, nullptr, &bg_at);
    const SDL_FRect plate_at{359, 85, 562, 144};
    SDL_RenderCopyF(r, plate, nullptr, &plate_at);
    draw_centred(r, text_texture(r, title, "Memory game", {234, 216, 72, 255}), 640, 153);
    const SDL_Color tints[] = {{237, 224, 33, 255}, {163, 199, 43, 255}, {79, 46, 74, 255}};
    const char* levels[] = {"Easy", "Normal", "Hard"};
    for (int i = 0; i < 3; ++i) {
        const float cy = 360.0f - (95.0f - 180.0f * static_cast<float>(i)) * 0.625f;
        const SDL_FRect at{471, cy - 49, 338, 99};
        SDL_SetTextureColorMod(button, tints[i].r, tints[i].g, tints[i].b);
        SDL_RenderCopyF(r, button, nullptr, &at);
        const SDL_Color c = i == 0 ? SDL_Color{79, 46, 74, 255} : SDL_Color{255, 255, 255, 255};
        draw_centred(r, text_texture(r, caption, levels[i], c), 640, cy);
    }
    const SDL_FRect sound_at{36, 560, 81, 81};
    SDL_RenderCopyF(r, sound_on, nullptr, &sound_at);
    SDL_RenderPresent(r);
    tell_first_frame();
    // The page goes on showing the frame: nothing is torn down, as the game tears nothing down.
    return 0;
}

struct quad {
    SDL_Texture* texture = nullptr;
    SDL_FRect at{};
};

struct board {
    SDL_Renderer* renderer = nullptr;
    std::vector<quad> quads;
    SDL_Texture* ring = nullptr;
    SDL_FRect ring_at[2]{};
    long frame = 0;
};

board& the_board() {
    static board b;
    return b;
}

// The nine-slice ring without its middle, as the game draws its focus ring.
void draw_ring(SDL_Renderer* r, SDL_Texture* ring, const SDL_FRect& at) {
    if (ring == nullptr) {
        return;
    }
    constexpr float tb = 32.0f;  // texels of the picture's border
    const float b = 24.0f;       // pixels of the ring's border at 1280 x 720
    int tw = 0, th = 0;
    SDL_QueryTexture(ring, nullptr, nullptr, &tw, &th);
    const float px[4] = {at.x, at.x + b, at.x + at.w - b, at.x + at.w};
    const float py[4] = {at.y, at.y + b, at.y + at.h - b, at.y + at.h};
    const int tx[4] = {0, static_cast<int>(tb), tw - static_cast<int>(tb), tw};
    const int ty[4] = {0, static_cast<int>(tb), th - static_cast<int>(tb), th};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            if (row == 1 && col == 1) {
                continue;
            }
            const SDL_Rect src{tx[col], ty[row], tx[col + 1] - tx[col], ty[row + 1] - ty[row]};
            const SDL_FRect dst{px[col], py[row], px[col + 1] - px[col], py[row + 1] - py[row]};
            SDL_RenderCopyF(r, ring, &src, &dst);
        }
    }
}

// What a page that has sound and plays none right now hands the device each buffer.
void play_silence(void*, Uint8* stream, int len) {
    std::memset(stream, 0, static_cast<std::size_t>(len));
}

/// Opens the sound device as the game's mixer does; the browser starts it at the first click.
void open_silence() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "bare_page: no sound device: %s\n", SDL_GetError());
        return;
    }
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = play_silence;
    SDL_AudioSpec got{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
    if (device == 0) {
        std::fprintf(stderr, "bare_page: no sound device: %s\n", SDL_GetError());
        return;
    }
    SDL_PauseAudioDevice(device, 0);
}

void board_frame() {
    board& b = the_board();
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
    }
    SDL_SetRenderDrawColor(b.renderer, 0, 0, 0, 255);
    SDL_RenderClear(b.renderer);
    for (const quad& q : b.quads) {
        SDL_RenderCopyF(b.renderer, q.texture, nullptr, &q.at);
    }
    draw_ring(b.renderer, b.ring, b.ring_at[b.frame % 2]);
    SDL_RenderPresent(b.renderer);
    ++b.frame;
}

// Reads the board's quads; a picture named "text:WORDS:SIZE" is those words in the level's face.
int show_board() {
    board& b = the_board();
    b.renderer = open_canvas();
    if (b.renderer == nullptr) {
        return 1;
    }
    FILE* in = std::fopen("/quads.txt", "r");
    if (in == nullptr) {
        std::fprintf(stderr, "bare_page: the page wrote no /quads.txt\n");
        return 1;
    }
    std::map<std::string, SDL_Texture*> pictures;
    std::map<int, TTF_Font*> faces;
    char name[256];
    float x = 0, y = 0, w = 0, h = 0;
    int cr = 0, cg = 0, cb = 0, ca = 0;
    while (std::fscanf(in, "%255s %f %f %f %f %d %d %d %d", name, &x, &y, &w, &h, &cr, &cg, &cb,
                       &ca) == 9) {
        const std::string picture = name;
        const SDL_FRect at{x, y, w, h};
        if (picture == "ring") {
            b.ring_at[b.ring == nullptr ? 0 : 1] = at;
            if (b.ring == nullptr) {
                b.ring = texture_of(b.renderer, data + "Resources/ui/focus_ring.png");
            }
            continue;
        }
        const std::string key = picture + " " + std::to_string(cr) + std::to_string(cg) +
                                std::to_string(cb) + std::to_string(ca);
        SDL_Texture*& t = pictures[key];
        if (t == nullptr && picture.rfind("text:", 0) == 0) {
            const std::size_t colon = picture.rfind(':');
            const int size = std::atoi(picture.c_str() + colon + 1);
            TTF_Font*& face = faces[size];
            if (face == nullptr) {
                face = TTF_OpenFont((data + "Resources/Fonts/impactreg.ttf").c_str(), size);
            }
            const std::string words = picture.substr(5, colon - 5);
            const SDL_Color c{static_cast<Uint8>(cr), static_cast<Uint8>(cg),
                              static_cast<Uint8>(cb), static_cast<Uint8>(ca)};
            t = text_texture(b.renderer, face, words.c_str(), c);
        } else if (t == nullptr) {
            t = texture_of(b.renderer, data + picture);
            if (t != nullptr) {
                // Steady tints are baked into the texture's modulation once.
                SDL_SetTextureColorMod(t, static_cast<Uint8>(cr), static_cast<Uint8>(cg),
                                       static_cast<Uint8>(cb));
                SDL_SetTextureAlphaMod(t, static_cast<Uint8>(ca));
            }
        }
        if (t != nullptr) {
            b.quads.push_back({t, at});
        }
    }
    std::fclose(in);
    open_silence();
    tell_first_frame();
    emscripten_set_main_loop(board_frame, 0, 0);
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc > 1 && std::strcmp(argv[1], "board") == 0) {
        return show_board();
    }
    return show_menu();
}
