#include "engine/audio/audio.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <map>

#include "engine/audio/mixer_library.hpp"
#include "engine/core/log.hpp"
#include "engine/platform/app_services.hpp"

namespace engine {
namespace {
bool g_open = false;
bool g_muted = false;
// Set when the device first opens; every mixer call below happens while it is open, or frees
// a chunk that could only have been made then.
const mixer_functions* g_mix = nullptr;
int g_one_shots = 0;

std::map<std::string, audio_clip_ptr>& clip_cache() {
    static std::map<std::string, audio_clip_ptr> cache;
    return cache;
}
}  // namespace

audio_clip::audio_clip(Mix_Chunk* chunk, std::string name)
    : _chunk(chunk), _name(std::move(name)) {}

audio_clip::~audio_clip() {
    release();
}

void audio_clip::release() {
    // A chunk exists only while the device is open: close_device releases every one first.
    if (_chunk != nullptr) {
        g_mix->free_chunk(_chunk);
        _chunk = nullptr;
    }
}

namespace audio {
namespace {

/// The samples of a sound under the data path; null with an error line when it does not load.
Mix_Chunk* decode_clip(const std::string& relative_path) {
    auto bytes = read_data_bytes(relative_path);
    if (!bytes) {
        log_error("Could not load sound '" + (data_path() / relative_path).string() + "'");
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()));
    Mix_Chunk* chunk = rw != nullptr ? g_mix->load_wav_rw(rw, 1) : nullptr;
    if (chunk == nullptr) {
        log_error("Could not load sound '" + (data_path() / relative_path).string() +
                  "': " + Mix_GetError());
    }
    return chunk;
}

}  // namespace

bool open_device() {
    if (g_open) {
        return true;
    }
    std::string error;
    if (g_mix == nullptr && (g_mix = load_mixer_library(error)) == nullptr) {
        log_info("No sound device, the game plays muted: " + error);
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log_info(std::string("No sound device, the game plays muted: ") + SDL_GetError());
        return false;
    }
    if (g_mix->open_audio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        log_info(std::string("No sound device, the game plays muted: ") + Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    g_mix->allocate_channels(16);
    g_open = true;
    // Clips asked for before the device opened (the first scene's) get their samples now.
    for (auto& [name, clip] : clip_cache()) {
        if (!clip->is_loaded()) {
            clip->set_chunk(decode_clip(name));
        }
    }
    return true;
}

void close_device() {
    if (!g_open) {
        return;
    }
    g_mix->halt_channel(-1);
    // Every clip ever loaded is in the cache, so this frees each chunk once, before the mixer
    // goes; a clip that a component still holds keeps an empty handle.
    for (auto& [name, clip] : clip_cache()) {
        (void)name;
        clip->release();
    }
    clip_cache().clear();
    g_open = false;
    g_mix->close_audio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool device_open() {
    return g_open;
}

void set_paused(bool paused) {
    if (!g_open) {
        return;
    }
    if (paused) {
        g_mix->pause(-1);
    } else {
        g_mix->resume(-1);
    }
}

void set_muted(bool muted) {
    g_muted = muted;
    if (muted && g_open) {
        g_mix->halt_channel(-1);
    }
}

bool muted() {
    return g_muted;
}

audio_clip_ptr load_clip(std::string_view relative_path) {
    const std::string key(relative_path);
    if (auto it = clip_cache().find(key); it != clip_cache().end()) {
        return it->second;
    }
    auto clip = std::make_shared<audio_clip>(g_open ? decode_clip(key) : nullptr, key);
    clip_cache()[key] = clip;
    return clip;
}

int one_shots_played() {
    return g_one_shots;
}

}  // namespace audio

void audio_source::play_one_shot(const audio_clip_ptr& c, float scale) {
    if (!c) {
        return;
    }
    ++g_one_shots;
    if (!g_open || g_muted || c->chunk() == nullptr) {
        return;
    }
    const int channel = g_mix->play_channel(-1, c->chunk(), 0);
    if (channel >= 0) {
        g_mix->volume(channel,
                      static_cast<int>(std::clamp(volume * scale, 0.0f, 1.0f) * MIX_MAX_VOLUME));
    }
}

}  // namespace engine
