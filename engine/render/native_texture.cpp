#include "engine/render/native_texture.hpp"

#include <mutex>
#include <unordered_set>

namespace engine {
namespace {
// Never destroyed: textures held by other statics (the picture cache) untrack themselves at exit,
// after a static set would already be gone.
std::unordered_set<texture*>& live_textures() {
    static auto* const set = new std::unordered_set<texture*>;
    return *set;
}
}  // namespace

void destroy_native(texture::native_cache& cache) {
    if (cache.uploaded != nullptr) {
        SDL_DestroyTexture(cache.uploaded);
        cache.uploaded = nullptr;
    }
    destroy_baked(cache);
}

void destroy_baked(texture::native_cache& cache) {
    for (baked_copy& b : cache.baked) {
        if (b.copy != nullptr) {
            SDL_DestroyTexture(b.copy);
        }
    }
    cache.baked.clear();
}

void release_all_baked_copies() {
    for (texture* tex : live_textures()) {
        if (auto* cache = tex->native()) {
            destroy_baked(*cache);
        }
    }
}

void track_texture(texture* tex) {
    live_textures().insert(tex);
}

void untrack_texture(texture* tex) {
    live_textures().erase(tex);
}

void release_all_native_textures() {
    for (texture* tex : live_textures()) {
        tex->release_native();
    }
}

}  // namespace engine
