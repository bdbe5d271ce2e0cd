// The baseline for idle CPU in a window: a bare SDL program with the same window and renderer
// as the game that draws the menu's pictures, then sleeps in SDL_WaitEvent and draws again
// only when the window asks for it (exposed, resized). That is the floor for a program that
// shows a still picture: it costs nothing between events.

#include <SDL.h>
#include <SDL_image.h>

#include <string>

int main() {
    const std::string assets = MEMORY_SOURCE_ASSETS;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        return 1;
    }
    SDL_Window* window =
        SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                         SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* r =
        SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (r == nullptr) {
        r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    const char* pictures[] = {"game_backround.png", "Resources/ui/title_plate.png",
                              "Resources/ui/button.png"};
    SDL_Texture* tex[3];
    for (int i = 0; i < 3; ++i) {
        SDL_RWops* rw = SDL_RWFromFile((assets + "/" + pictures[i]).c_str(), "rb");
        SDL_Surface* s = IMG_LoadPNG_RW(rw);
        SDL_RWclose(rw);
        tex[i] = SDL_CreateTextureFromSurface(r, s);
        SDL_FreeSurface(s);
    }
    auto draw = [&] {
        SDL_RenderClear(r);
        const SDL_FRect bg{-97, 0, 1475, 720};
        SDL_RenderCopyF(r, tex[0], nullptr, &bg);
        const SDL_FRect plate{359, 96, 562, 146};
        SDL_RenderCopyF(r, tex[1], nullptr, &plate);
        for (int i = 0; i < 3; ++i) {
            const SDL_FRect button{471, 250.0f + 112.0f * static_cast<float>(i), 338, 99};
            SDL_RenderCopyF(r, tex[2], nullptr, &button);
        }
        SDL_RenderPresent(r);
    };
    draw();
    for (SDL_Event e; SDL_WaitEvent(&e) != 0;) {
        if (e.type == SDL_QUIT) {
            break;
        }
        if (e.type == SDL_WINDOWEVENT && (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                                          e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
            draw();
        }
    }
    for (SDL_Texture* t : tex) {
        SDL_DestroyTexture(t);
    }
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
