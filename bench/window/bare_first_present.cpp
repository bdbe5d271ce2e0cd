// The baseline for start to first present in a window: a bare SDL program that creates the same
// window (title, size, flags, icon) and the same accelerated renderer with vsync as the game,
// decodes the pictures the menu loads with the typed PNG loader (the icon, the background, the
// title plate, the button and both speaker pictures), opens the English menu's face at the
// three sizes it asks for, renders its four texts, draws the menu once and presents once. It is the
// fair floor: a careful SDL programmer cannot show that menu with less work, as it skips everything
// the game does beyond drawing (preferences, translations, the scene tree). It links SDL2,
// SDL2_image and SDL2_ttf alone, the libraries any program showing that menu must map, so every
// further library the game maps before its first present counts against it (each one lengthens
// the symbol lookups of the GL driver that SDL loads when the renderer is created).

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <string>

namespace {

SDL_Surface* load_png(const std::string& path) {
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    if (rw == nullptr) {
        return nullptr;
    }
    SDL_Surface* s = IMG_LoadPNG_RW(rw);  // the typed loader leaves the stream open
    SDL_RWclose(rw);
    return s;
}

SDL_Texture* texture_of(SDL_Renderer* r, const std::string& path) {
    SDL_Surface* s = load_png(path);
    if (s == nullptr) {
        return nullptr;
    }
    SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
    SDL_FreeSurface(s);
    return t;
}

void draw_text(SDL_Renderer* r, TTF_Font* font, const char* words, SDL_Color c, float cx,
               float cy) {
    if (font == nullptr) {
        return;
    }
    SDL_Surface* s = TTF_RenderUTF8_Blended(font, words, c);
    if (s == nullptr) {
        return;
    }
    SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
    const SDL_FRect at{cx - static_cast<float>(s->w) / 2, cy - static_cast<float>(s->h) / 2,
                       static_cast<float>(s->w), static_cast<float>(s->h)};
    SDL_RenderCopyF(r, t, nullptr, &at);
    SDL_DestroyTexture(t);
    SDL_FreeSurface(s);
}

}  // namespace

int main() {
    const std::string assets = MEMORY_SOURCE_ASSETS;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        SDL_Log("bare_first_present: %s", SDL_GetError());
        return 1;
    }
    SDL_Window* window =
        SDL_CreateWindow("Memory", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                         SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr) {
        SDL_Log("bare_first_present: %s", SDL_GetError());
        return 1;
    }
    if (SDL_Surface* icon = load_png(assets + "/GameIcon/memory-game.png")) {
        SDL_SetWindowIcon(window, icon);
        SDL_FreeSurface(icon);
    }
    SDL_Renderer* r =
        SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (r == nullptr) {
        r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    TTF_Init();
    SDL_Texture* bg = texture_of(r, assets + "/game_backround.png");
    SDL_Texture* plate = texture_of(r, assets + "/Resources/ui/title_plate.png");
    SDL_Texture* button = texture_of(r, assets + "/Resources/ui/button.png");
    SDL_Texture* sound_on = texture_of(r, assets + "/Resources/ui/sound_on.png");
    SDL_Texture* sound_off = texture_of(r, assets + "/Resources/ui/sound_off.png");
    // The faces the English menu opens at 1280 x 720 (design sizes at 0.625 pixels a unit).
    const std::string font = assets + "/Resources/Fonts/impactreg.ttf";
    TTF_Font* small = TTF_OpenFont(font.c_str(), 32);
    TTF_Font* title = TTF_OpenFont(font.c_str(), 70);
    TTF_Font* caption = TTF_OpenFont(font.c_str(), 48);

    SDL_RenderClear(r);
    const SDL_FRect bg_at{-97, 0, 1475, 720};
    SDL_RenderCopyF(r, bg, nullptr, &bg_at);
    const SDL_FRect plate_at{359, 85, 562, 144};
    SDL_RenderCopyF(r, plate, nullptr, &plate_at);
    const SDL_Color white{255, 255, 255, 255};
    draw_text(r, title, "Memory game", {234, 216, 72, 255}, 640, 153);
    const SDL_Color tints[] = {{237, 224, 33, 255}, {163, 199, 43, 255}, {79, 46, 74, 255}};
    const char* levels[] = {"Easy", "Normal", "Hard"};
    for (int i = 0; i < 3; ++i) {
        const float cy = 360.0f - (95.0f - 180.0f * static_cast<float>(i)) * 0.625f;
        const SDL_FRect at{471, cy - 49, 338, 99};
        SDL_SetTextureColorMod(button, tints[i].r, tints[i].g, tints[i].b);
        SDL_RenderCopyF(r, button, nullptr, &at);
        draw_text(r, caption, levels[i], i == 0 ? SDL_Color{79, 46, 74, 255} : white, 640, cy);
    }
    const SDL_FRect sound_at{36, 560, 81, 81};
    SDL_RenderCopyF(r, sound_on, nullptr, &sound_at);
    SDL_RenderPresent(r);

    for (TTF_Font* f : {small, title, caption}) {
        if (f != nullptr) {
            TTF_CloseFont(f);
        }
    }
    for (SDL_Texture* t : {bg, plate, button, sound_on, sound_off}) {
        if (t != nullptr) {
            SDL_DestroyTexture(t);
        }
    }
    TTF_Quit();
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
