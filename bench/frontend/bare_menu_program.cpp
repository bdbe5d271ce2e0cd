// The baseline for the menu's start-up: a bare SDL program that creates the same software
// renderer, decodes the same pictures, opens the same fonts, draws them once and writes the
// frame as PNG, as the game's scripted `screenshot` does.

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <string>

int main(int argc, char* argv[]) {
    const std::string assets = MEMORY_SOURCE_ASSETS;
    // Without an argument the PNG is still encoded and written, only to nowhere, so the work stays
    // the same.
    const char* out = argc > 1 ? argv[1] : "/dev/null";
    SDL_Surface* target =
        SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_ABGR8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(target);
    TTF_Init();
    const char* pictures[] = {"game_backround.png", "Resources/ui/title_plate.png",
                              "Resources/ui/button.png"};
    SDL_Texture* tex[3];
    for (int i = 0; i < 3; ++i) {
        SDL_RWops* rw = SDL_RWFromFile((assets + "/" + pictures[i]).c_str(), "rb");
        SDL_Surface* s = IMG_LoadPNG_RW(rw);
        // IMG_LoadPNG_RW leaves the stream open, so it is closed here.
        SDL_RWclose(rw);
        tex[i] = SDL_CreateTextureFromSurface(r, s);
        // The texture holds its own copy of the pixels, so the surface can go at once.
        SDL_FreeSurface(s);
    }
    // The same file is opened twice because each TTF_Font is opened at one point size.
    TTF_Font* title = TTF_OpenFont((assets + "/Resources/Fonts/impactreg.ttf").c_str(), 70);
    TTF_Font* caption = TTF_OpenFont((assets + "/Resources/Fonts/impactreg.ttf").c_str(), 48);
    SDL_RenderClear(r);
    // Wider than the frame, from x = -97 to 1378, so both sides are cropped at the 1280-pixel
    // target. Drawn first, as later copies cover it.
    const SDL_FRect bg{-97, 0, 1475, 720};
    SDL_RenderCopyF(r, tex[0], nullptr, &bg);
    const SDL_FRect plate{359, 96, 562, 146};
    SDL_RenderCopyF(r, tex[1], nullptr, &plate);
    const char* words[] = {"Memory game", "Easy", "Normal", "Hard"};
    for (int i = 0; i < 4; ++i) {
        // Word 0 is the title and has no button; words 1 to 3 get theirs at y = 250, 362 and 474.
        if (i > 0) {
            const SDL_FRect button{471, 250.0f + 112.0f * static_cast<float>(i - 1), 338, 99};
            SDL_RenderCopyF(r, tex[2], nullptr, &button);
        }
        SDL_Surface* s =
            TTF_RenderUTF8_Blended(i == 0 ? title : caption, words[i], {255, 255, 255, 255});
        SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
        // Centred on x = 640, half the frame's width: a text 200 pixels wide starts at 540.
        const SDL_FRect at{640.0f - static_cast<float>(s->w) / 2,
                           i == 0 ? 120.0f : 270.0f + 112.0f * static_cast<float>(i - 1),
                           static_cast<float>(s->w), static_cast<float>(s->h)};
        SDL_RenderCopyF(r, t, nullptr, &at);
        SDL_DestroyTexture(t);
        SDL_FreeSurface(s);
    }
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_ABGR8888);
    // Copies the rendered frame into a surface of the same size and format, which is then saved.
    SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ABGR8888, frame->pixels, frame->pitch);
    IMG_SavePNG(frame, out);
    SDL_FreeSurface(frame);
    TTF_CloseFont(title);
    TTF_CloseFont(caption);
    TTF_Quit();
    // Textures go before their renderer, and the renderer before the surface it draws into.
    for (SDL_Texture* t : tex) {
        SDL_DestroyTexture(t);
    }
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(target);
    SDL_Quit();
    return 0;
}
