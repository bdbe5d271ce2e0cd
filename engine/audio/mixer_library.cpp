#include "engine/audio/mixer_library.hpp"

#include <dlfcn.h>

namespace engine {
namespace {

// The runtime library of Debian's libsdl2-mixer-2.0-0.
constexpr const char* mixer_soname = "libSDL2_mixer-2.0.so.0";

template <typename Function>
bool resolve(void* handle, const char* symbol, Function& slot) {
    slot = reinterpret_cast<Function>(::dlsym(handle, symbol));
    return slot != nullptr;
}

std::string loader_message() {
    const char* message = ::dlerror();
    return message != nullptr ? message : "no reason given";
}

}  // namespace

const mixer_functions* load_mixer_library(std::string& error) {
    static mixer_functions table;
    static bool loaded = false;
    if (loaded) {
        return &table;
    }
    // Local, so that its symbols never stand in for another library's; bound now, so that a
    // missing codec library fails here and not at the first sound. Never closed: the mixer's
    // codecs keep process-wide state.
    void* handle = ::dlopen(mixer_soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        error = "SDL2_mixer could not be loaded: " + loader_message();
        return nullptr;
    }
    mixer_functions f;
    const bool complete = resolve(handle, "Mix_OpenAudio", f.open_audio) &&
                          resolve(handle, "Mix_CloseAudio", f.close_audio) &&
                          resolve(handle, "Mix_AllocateChannels", f.allocate_channels) &&
                          resolve(handle, "Mix_LoadWAV_RW", f.load_wav_rw) &&
                          resolve(handle, "Mix_FreeChunk", f.free_chunk) &&
                          resolve(handle, "Mix_HaltChannel", f.halt_channel) &&
                          resolve(handle, "Mix_Pause", f.pause) &&
                          resolve(handle, "Mix_Resume", f.resume) &&
                          resolve(handle, "Mix_PlayChannel", f.play_channel) &&
                          resolve(handle, "Mix_Volume", f.volume);
    if (!complete) {
        error = "SDL2_mixer could not be loaded: " + loader_message();
        ::dlclose(handle);
        return nullptr;
    }
    table = f;
    loaded = true;
    return &table;
}

}  // namespace engine
