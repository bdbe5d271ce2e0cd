// Where the program is, the same on every platform SDL runs on.
#include <SDL.h>

#include "engine/render/app_runner.hpp"

namespace engine {

std::filesystem::path program_base_path() {
    char* base = SDL_GetBasePath();
    if (base == nullptr) {
        return {};
    }
    std::filesystem::path path(base);
    SDL_free(base);
    return path;
}

}  // namespace engine
